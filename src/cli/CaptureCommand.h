#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace kavelo {

class ScreenshotAreaPicker;
class ScreenshotCapturer;

// `kavelo capture --output FILE`: runs the area picker in this (one-shot) process and writes the
// selected area as PNG to FILE instead of opening the panel.
//
// `arguments` are the words after "capture" ({"--output", "FILE"} or {"--output=FILE"}). Returns the
// process exit code: 0 written; 1 cancelled (silently) or failed (one line naming why), with nothing
// written in either case; 2 for unusable arguments. Needs a running QGuiApplication; the blocking
// form drives the event loop until the pick ends and must not be called from inside a running loop
// of the same process (the dispatcher calls it before app.exec()).
int runCaptureToFileCommand(const QStringList &arguments, ScreenshotAreaPicker &picker,
                            ScreenshotCapturer &capturer);

// The same as a task, for callers that already run the event loop.
QCoro::Task<int> captureToFile(QString outputPath, ScreenshotAreaPicker &picker,
                               ScreenshotCapturer &capturer);

// The output path named by `arguments`, empty when they do not name exactly one.
QString captureOutputPath(const QStringList &arguments);

} // namespace kavelo
