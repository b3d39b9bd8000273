#pragma once

#include "ai/ScreenshotAssistant.h"
#include "ai/SmartActionExecutor.h"
#include "ai/SmartActionSelector.h"
#include "integrations/CalendarEventSaver.h"
#include "integrations/ClipboardCopier.h"
#include "integrations/ContactSaver.h"
#include "integrations/ScreenshotSaver.h"
#include "integrations/SettingsStore.h"
#include "integrations/TextSaver.h"
#include "processing/LinearIssueResultViewModel.h"
#include "core/SettingsPresenter.h"
#include "vision/TextRecognizer.h"

#include <functional>
#include <memory>

namespace kavelo {

// The collaborators of one capture's processing, through their interfaces. The composition root
// fills it (a fresh set per capture, the clipboard copier shared with the executor) for the panel's
// view model and for the command line, so that both run the very same services.
struct ProcessingServices
{
    std::shared_ptr<ClipboardCopier> clipboardCopier;
    std::shared_ptr<ScreenshotSaver> screenshotSaver;
    std::shared_ptr<TextSaver> textSaver;
    std::shared_ptr<ScreenshotAssistant> screenshotAssistant;
    std::shared_ptr<SmartActionSelector> smartActionSelector;
    std::shared_ptr<SmartActionExecutor> smartActionExecutor;
    std::shared_ptr<ContactSaver> contactSaver;
    std::shared_ptr<CalendarEventSaver> calendarEventSaver;
    std::shared_ptr<SettingsStore> settingsStore;
    std::shared_ptr<TextRecognizer> textRecognizer;
    std::shared_ptr<SettingsPresenter> settingsPresenter;
    // The Linear composer for an extracted issue and the captured image; without it a Linear
    // result has no composer (the command line prints the issue instead).
    std::function<std::unique_ptr<LinearIssueResultViewModel>(const ExtractedIssue &, const QImage &)>
        makeLinearIssueResultViewModel;
};

} // namespace kavelo
