#pragma once

#include <QString>

namespace kavelo {

// What the processing panel's error row shows: the failure of the last composing, execution or
// free question. A value held by the view model, never thrown; the thrown failures it is made from
// derive from Error.
class ProcessingError
{
public:
    enum class Case { suggestionsComposingFailed, smartActionFailed, askAIFailed, quotaExceeded };

    static ProcessingError suggestionsComposingFailed(QString message);
    static ProcessingError smartActionFailed(QString message);
    static ProcessingError askAIFailed(QString message);
    static ProcessingError quotaExceeded();

    Case errorCase() const noexcept { return m_case; }
    // The message the case carries; empty for quotaExceeded.
    const QString &message() const noexcept { return m_message; }
    // The text of the error row: the carried message, or the fixed monthly-limit text.
    QString displayMessage() const;
    // Only composing and the free question can be repeated from the row as they were.
    bool isRetryable() const noexcept;
    // "suggestionsComposingFailed", … as QML compares them.
    QString caseName() const;

    bool operator==(const ProcessingError &) const = default;

private:
    ProcessingError(Case errorCase, QString message);

    Case m_case;
    QString m_message;
};

} // namespace kavelo
