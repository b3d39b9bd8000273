#pragma once

#include "core/Error.h"

namespace kavelo {

// Why an update check gave no answer. Scheduled checks log it; a check the user asked for shows it
// in the updater's window.
class UpdateCheckingError : public Error
{
public:
    enum class Case {
        // The build names no release feed.
        notConfigured,
        // The feed address is neither https nor on this machine.
        insecureFeedURL,
        // No answer, or an answer that is not a success.
        feedUnreachable,
        // The answer is not a release record (see ReleaseFeedEntry).
        invalidFeed,
    };

    UpdateCheckingError(Case errorCase, const QString &detail = {});

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase, const QString &detail);

private:
    Case m_case;
};

} // namespace kavelo
