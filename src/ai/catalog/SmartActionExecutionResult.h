#pragma once

#include "ai/catalog/ExtractedCalendarEvent.h"
#include "ai/catalog/ExtractedContact.h"
#include "ai/catalog/ExtractedIssue.h"

#include <QImage>
#include <QString>

#include <optional>
#include <variant>

namespace kavelo {

// What one run of the executor returns; the processing view model turns it into a
// SmartActionResult. The cases keep this order.
class SmartActionExecutionResult
{
public:
    enum class Kind { copiedToClipboard, markdownResponse, image, contact, calendarEvent, linearIssue };

    // An answer meant for the clipboard. The executor touches no clipboard: whoever runs it (the
    // processing view model, the `run` command) copies `content`, when there is one.
    struct CopiedToClipboard
    {
        std::optional<QString> content;
        bool operator==(const CopiedToClipboard &) const = default;
    };
    struct MarkdownResponse
    {
        QString markdown;
        bool operator==(const MarkdownResponse &) const = default;
    };

    static SmartActionExecutionResult copiedToClipboard(std::optional<QString> content);
    static SmartActionExecutionResult markdownResponse(QString markdown);
    static SmartActionExecutionResult fromImage(QImage image);
    static SmartActionExecutionResult fromContact(ExtractedContact contact);
    static SmartActionExecutionResult fromCalendarEvent(ExtractedCalendarEvent event);
    static SmartActionExecutionResult fromLinearIssue(ExtractedIssue issue);

    Kind kind() const { return static_cast<Kind>(m_value.index()); }

    // The payload of the matching case, or nullptr for any other case.
    const CopiedToClipboard *copied() const { return std::get_if<CopiedToClipboard>(&m_value); }
    const MarkdownResponse *markdown() const { return std::get_if<MarkdownResponse>(&m_value); }
    const QImage *image() const { return std::get_if<QImage>(&m_value); }
    const ExtractedContact *contact() const { return std::get_if<ExtractedContact>(&m_value); }
    const ExtractedCalendarEvent *calendarEvent() const { return std::get_if<ExtractedCalendarEvent>(&m_value); }
    const ExtractedIssue *linearIssue() const { return std::get_if<ExtractedIssue>(&m_value); }

    // Alternatives in Kind order, for std::visit.
    using Value = std::variant<CopiedToClipboard, MarkdownResponse, QImage, ExtractedContact,
                               ExtractedCalendarEvent, ExtractedIssue>;
    const Value &value() const { return m_value; }

    bool operator==(const SmartActionExecutionResult &other) const { return m_value == other.m_value; }

private:
    explicit SmartActionExecutionResult(Value value)
        : m_value(std::move(value))
    {
    }

    Value m_value;
};

} // namespace kavelo
