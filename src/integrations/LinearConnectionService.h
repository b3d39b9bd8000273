#pragma once

#include "api/APIClient.h"
#include "integrations/LinearConnector.h"

namespace kavelo {

// LinearConnector over the shared endpoint layer: GraphQL calls go through LinearEndpoint (same
// request building, status mapping and decode-failure logging as every other client); uploads
// are a plain PUT to the target Linear hands out. No fields; one instance per composer or dialog.
class LinearConnectionService final : public LinearConnector, public APIClient
{
public:
    QCoro::Task<QUrl> uploadImage(QByteArray png, QString apiKey) override;

protected:
    QCoro::Task<std::any> performGraphQL(QString document, std::optional<QJsonObject> variables,
                                         QString apiKey, DataDecoder decodeData) override;
};

} // namespace kavelo
