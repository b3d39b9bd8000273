/*
 * Builds ProcessingError values through one named factory per case and turns them into what the
 * error row and QML read. That is the shown text, whether a retry is offered, and the case's name
 * as a string.
 */
#include "processing/ProcessingError.h"

#include <QCoreApplication>

namespace kavelo {

ProcessingError::ProcessingError(Case errorCase, QString message)
    : m_case(errorCase)
    , m_message(std::move(message))
{
}

ProcessingError ProcessingError::suggestionsComposingFailed(QString message)
{
    return ProcessingError(Case::suggestionsComposingFailed, std::move(message));
}

ProcessingError ProcessingError::smartActionFailed(QString message)
{
    return ProcessingError(Case::smartActionFailed, std::move(message));
}

ProcessingError ProcessingError::askAIFailed(QString message)
{
    return ProcessingError(Case::askAIFailed, std::move(message));
}

ProcessingError ProcessingError::quotaExceeded()
{
    // Carries an empty message; displayMessage supplies the fixed text instead.
    return ProcessingError(Case::quotaExceeded, QString());
}

QString ProcessingError::displayMessage() const
{
    // Only this case is translated, under the class's own context; every other case shows its
    // carried message unchanged.
    if (m_case == Case::quotaExceeded)
        return QCoreApplication::translate("kavelo::ProcessingError", "Monthly limit for smart actions and Ask AI was exceeded. It resets at the start of next month.");
    return m_message;
}

bool ProcessingError::isRetryable() const noexcept
{
    // smartActionFailed and quotaExceeded give false, so the row offers no retry for them.
    return m_case == Case::suggestionsComposingFailed || m_case == Case::askAIFailed;
}

QString ProcessingError::caseName() const
{
    switch (m_case) {
    case Case::suggestionsComposingFailed:
        return QStringLiteral("suggestionsComposingFailed");
    case Case::smartActionFailed:
        return QStringLiteral("smartActionFailed");
    case Case::askAIFailed:
        return QStringLiteral("askAIFailed");
    case Case::quotaExceeded:
        return QStringLiteral("quotaExceeded");
    }
    // Reached only for a value outside the four enumerators, which yields an empty name.
    return QString();
}

} // namespace kavelo
