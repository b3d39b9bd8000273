#include "integrations/LinearConnectionService.h"

#include "api/APIClientError.h"
#include "core/ConsoleLog.h"
#include "core/DecodingError.h"
#include "integrations/IntegrationsLog.h"
#include "integrations/LinearConnectionError.h"
#include "integrations/LinearEndpoint.h"
#include "integrations/LinearFileUploadResponseData.h"
#include "integrations/LinearFileUploadVariables.h"
#include "integrations/LinearGraphQLDocument.h"
#include "integrations/LinearGraphQLQuery.h"
#include "integrations/LinearGraphQLRequest.h"
#include "integrations/LinearGraphQLResponse.h"
#include "integrations/LinearUploadEndpoint.h"

namespace kavelo {

namespace {

// Sets a header the way HTTP names them: case-insensitively, a later value replacing an earlier one.
void setHeader(HTTPHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &[existingName, existingValue] : headers) {
        if (existingName.compare(name, Qt::CaseInsensitive) == 0) {
            existingName = name;
            existingValue = value;
            return;
        }
    }
    headers.append({name, value});
}

// The upload target is not our backend: every status outside 2xx is reported as the bare status,
// so the backend's wording ("This device could not be verified…") never describes a storage reply.
int statusCode(const APIClientError &error)
{
    switch (error.errorCase()) {
    case APIClientError::Case::badRequest:
        return 400;
    case APIClientError::Case::unauthorized:
        return 401;
    case APIClientError::Case::forbidden:
        return 403;
    case APIClientError::Case::unprocessableEntity:
        return 422;
    case APIClientError::Case::tooManyRequests:
        return 429;
    case APIClientError::Case::internalServerError:
        return 500;
    case APIClientError::Case::unexpectedStatusCode:
    case APIClientError::Case::responseIsEmpty:
        break;
    }
    return error.statusCode();
}

} // namespace

QCoro::Task<std::any> LinearConnectionService::performGraphQL(QString document,
                                                              std::optional<QJsonObject> variables,
                                                              QString apiKey, DataDecoder decodeData)
{
    const QByteArray envelope = variables
        ? LinearGraphQLRequest<QJsonObject>{std::move(document), std::move(*variables)}.encode()
        : LinearGraphQLQuery{std::move(document)}.encode();
    const LinearEndpoint endpoint = LinearEndpoint::graphQL(envelope, std::move(apiKey));
    QCoro::Task<QByteArray> sending = sendRequest(endpoint);
    const QByteArray body = co_await sending;

    LinearGraphQLResponse<std::any> response;
    try {
        response = LinearGraphQLResponse<std::any>::decode(body, decodeData);
    } catch (const DecodingError &error) {
        logLine(lcLinear, error.description());
        throw;
    }
    // GraphQL reports failures in the body of a 200: the first error decides, whatever "data" holds.
    if (response.errors && !response.errors->isEmpty())
        throw LinearConnectionError::requestFailed(response.errors->first().message);
    if (!response.data)
        throw LinearConnectionError::invalidResponse();
    co_return std::move(*response.data);
}

QCoro::Task<QUrl> LinearConnectionService::uploadImage(QByteArray png, QString apiKey)
{
    const LinearFileUploadVariables variables{QStringLiteral("image/png"), QStringLiteral("screenshot.png"),
                                              png.size()};
    QCoro::Task<LinearFileUploadResponseData> requesting = performRequest<LinearFileUploadResponseData>(
        LinearGraphQLDocument::fileUpload(), variables, std::move(apiKey));
    const LinearFileUploadResponseData data = co_await requesting;
    const LinearFileUploadPayload &payload = data.fileUpload;
    if (!payload.success || !payload.uploadFile)
        throw LinearConnectionError::invalidResponse();

    // Linear's headers (a signed Content-Type among them) win over our default. The API key is
    // deliberately absent: the target is a storage bucket, not Linear's API.
    HTTPHeaders headers{{"Content-Type", "image/png"}};
    for (const LinearUploadFileHeader &header : payload.uploadFile->headers)
        setHeader(headers, header.key.toUtf8(), header.value.toUtf8());

    const LinearUploadEndpoint endpoint(payload.uploadFile->uploadUrl, std::move(headers), std::move(png));
    try {
        QCoro::Task<QByteArray> uploading = sendRequest(endpoint);
        co_await uploading;
    } catch (const APIClientError &error) {
        if (error.errorCase() == APIClientError::Case::responseIsEmpty)
            throw;
        throw APIClientError::unexpectedStatusCode(statusCode(error));
    }
    co_return payload.uploadFile->assetUrl;
}

} // namespace kavelo
