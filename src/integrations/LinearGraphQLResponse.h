#pragma once

#include "core/JsonDecoding.h"
#include "integrations/LinearGraphQLResponseError.h"

#include <QList>

#include <optional>

namespace kavelo {

// A GraphQL reply: {"data": optional object, "errors": optional array}. Either member may be
// missing or null; when present each must have its shape, or the whole reply fails to decode.
template<typename Data>
struct LinearGraphQLResponse
{
    std::optional<Data> data;
    std::optional<QList<LinearGraphQLResponseError>> errors;

    // `decodeData` turns the "data" object into a Data and throws DecodingError when it cannot.
    template<typename DecodeData>
    static LinearGraphQLResponse decode(const QByteArray &body, DecodeData decodeData)
    {
        const QJsonObject object = parseJsonObject(body);
        LinearGraphQLResponse response;
        if (const auto data = optionalObject(object, QStringLiteral("data")))
            response.data = decodeData(*data);
        const QString errorsKey = QStringLiteral("errors");
        const QJsonValue errors = object.value(errorsKey);
        if (!errors.isUndefined() && !errors.isNull()) {
            const QJsonArray array = requireArray(object, errorsKey);
            QList<LinearGraphQLResponseError> list;
            list.reserve(array.size());
            for (qsizetype i = 0; i < array.size(); ++i)
                list.append(LinearGraphQLResponseError::fromJson(requireObjectElement(array, i, errorsKey)));
            response.errors = std::move(list);
        }
        return response;
    }

    static LinearGraphQLResponse decode(const QByteArray &body) { return decode(body, &Data::fromJson); }
};

} // namespace kavelo
