#pragma once

#include <QString>

namespace kavelo {

// The fixed texts the AI services send. The composition root hands them to the services at
// construction; they are worded for the model and must not change casually (answers are parsed
// against the shapes they demand).

// What selection asks of the model: pick 0 to 3 fitting actions with a short finding each, as JSON.
QString smartActionSelectionPrompt();
// The free-question prompt: a one-shot Markdown answer about the capture.
QString screenshotAssistancePrompt();
// Secret detection: the indices of the numbered lines that carry dangerous-to-leak information, as JSON.
QString sensitiveRegionDetectionPrompt();
// Calendar-event extraction: one event as JSON, relative dates resolved against the sent current time.
QString calendarEventExtractionPrompt();
// Contact extraction: one contact as JSON.
QString contactExtractionPrompt();
// Issue extraction: a title and a Markdown description as JSON.
QString issueExtractionPrompt();
// Appended to the task prompt of an action whose answer goes to the clipboard.
QString clipboardResultOutputRules();
// Appended to the task prompt of an action whose answer is displayed as Markdown.
QString markdownResultOutputRules();
// The fixed start of every smart-action task prompt; the action's own task follows it.
QString smartActionTaskFrame();

} // namespace kavelo
