#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace kavelo {

// Base of every failure the application reports. `description()` is the user-facing text of the
// case, shown verbatim by views and log lines; subclasses keep their case as an enum so callers can
// match it without comparing strings.
class Error : public std::exception
{
public:
    explicit Error(QString description);

    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// Describes any exception that reached a top-level handler: our own errors by their description,
// anything else by what() so that nothing is swallowed without a line.
QString describeException(const std::exception &error);

} // namespace kavelo
