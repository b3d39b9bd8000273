/*
 * Builds the translated user-facing message of a decoding error from its case, key and optional
 * detail, and hands it to the Error base; the case and key are kept for callers, the detail only
 * within the message.
 */
#include "core/DecodingError.h"

#include <QCoreApplication>

namespace kavelo {

DecodingError::DecodingError(Case errorCase, QString key, QString detail)
    : Error(message(errorCase, key, detail))
    , m_case(errorCase)
    , m_key(std::move(key))
{
}

QString DecodingError::message(Case errorCase, const QString &key, const QString &detail)
{
    // An empty key drops the location: keyNotFound with key "id" reads "…missing a value for key
    // "id".", with no key "…missing a value.".
    const QString where = key.isEmpty() ? QString() : QStringLiteral(" for key \"%1\"").arg(key);
    switch (errorCase) {
    case Case::dataCorrupted:
        return QCoreApplication::translate("kavelo::DecodingError", "The data couldn’t be read because it isn’t in the correct format%1: %2")
            .arg(where, detail);
    case Case::keyNotFound:
        return QCoreApplication::translate("kavelo::DecodingError", "The data couldn’t be read because it is missing a value%1.").arg(where);
    case Case::valueNotFound:
        return QCoreApplication::translate("kavelo::DecodingError", "The data couldn’t be read because the value%1 is null.").arg(where);
    case Case::typeMismatch:
        return QCoreApplication::translate("kavelo::DecodingError", "The data couldn’t be read because the value%1 is not %2.").arg(where, detail);
    }
    return {};
}

} // namespace kavelo
