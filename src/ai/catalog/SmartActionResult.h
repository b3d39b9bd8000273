#pragma once

#include "ai/catalog/ExtractedCalendarEvent.h"
#include "ai/catalog/ExtractedContact.h"
#include "ai/catalog/ExtractedIssue.h"

#include <QImage>
#include <QString>

#include <variant>

namespace kavelo {

// The cached outcome of an executed smart action, as the panel shows it. Equality is case by case:
// texts by string, images by QImage equality, records field by field.
class SmartActionResult
{
public:
    enum class Kind { text, image, contact, calendarEvent, linearIssue };

    static SmartActionResult fromText(QString text);
    static SmartActionResult fromImage(QImage image);
    static SmartActionResult fromContact(ExtractedContact contact);
    static SmartActionResult fromCalendarEvent(ExtractedCalendarEvent event);
    static SmartActionResult fromLinearIssue(ExtractedIssue issue);

    Kind kind() const { return static_cast<Kind>(m_value.index()); }

    // The payload of the matching case, or nullptr for any other case.
    const QString *text() const { return std::get_if<QString>(&m_value); }
    const QImage *image() const { return std::get_if<QImage>(&m_value); }
    const ExtractedContact *contact() const { return std::get_if<ExtractedContact>(&m_value); }
    const ExtractedCalendarEvent *calendarEvent() const { return std::get_if<ExtractedCalendarEvent>(&m_value); }
    const ExtractedIssue *linearIssue() const { return std::get_if<ExtractedIssue>(&m_value); }

    // Alternatives in Kind order, for std::visit.
    using Value = std::variant<QString, QImage, ExtractedContact, ExtractedCalendarEvent, ExtractedIssue>;
    const Value &value() const { return m_value; }

    bool operator==(const SmartActionResult &other) const { return m_value == other.m_value; }

private:
    explicit SmartActionResult(Value value)
        : m_value(std::move(value))
    {
    }

    Value m_value;
};

} // namespace kavelo
