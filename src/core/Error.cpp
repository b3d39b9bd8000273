/*
 * Stores the description with a UTF-8 copy made once, so what() returns a pointer that lives as
 * long as the error.
 */
#include "core/Error.h"

namespace kavelo {

Error::Error(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

QString describeException(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

} // namespace kavelo
