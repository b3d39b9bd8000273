/*
 * Returns the fixed GraphQL texts sent to Linear. Changing a selection changes which fields the
 * replies carry.
 */
#include "integrations/LinearGraphQLDocument.h"

namespace kavelo {

QString LinearGraphQLDocument::teamList()
{
    return QStringLiteral("query { teams { nodes { id name key } } }");
}

QString LinearGraphQLDocument::issueCreate()
{
    // Takes one IssueCreateInput variable and asks back for success plus the new issue's
    // identifier, title and url.
    return QStringLiteral("mutation IssueCreate($input: IssueCreateInput!) {\n"
                          "  issueCreate(input: $input) {\n"
                          "    success\n"
                          "    issue { identifier title url }\n"
                          "  }\n"
                          "}");
}

QString LinearGraphQLDocument::fileUpload()
{
    // The declared variables match the keys of LinearFileUploadVariables::toJson. The headers in
    // the reply are added to the upload request.
    return QStringLiteral("mutation FileUpload($contentType: String!, $filename: String!, $size: Int!) {\n"
                          "  fileUpload(contentType: $contentType, filename: $filename, size: $size) {\n"
                          "    success\n"
                          "    uploadFile {\n"
                          "      uploadUrl\n"
                          "      assetUrl\n"
                          "      headers { key value }\n"
                          "    }\n"
                          "  }\n"
                          "}");
}

} // namespace kavelo
