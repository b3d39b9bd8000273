#pragma once

#include <QString>

namespace kavelo {

// The GraphQL documents the application sends to Linear, word for word: Linear's schema is matched
// by these exact selections, so they live in one place.
struct LinearGraphQLDocument
{
    // The workspace's teams; decoded as LinearTeamsResponseData.
    static QString teamList();
    // Creates an issue from LinearIssueCreateVariables; decoded as LinearIssueCreateResponseData.
    static QString issueCreate();
    // Asks for an upload target for LinearFileUploadVariables; decoded as LinearFileUploadResponseData.
    static QString fileUpload();
};

} // namespace kavelo
