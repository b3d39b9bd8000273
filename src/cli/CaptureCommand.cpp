/*
 * Implements `kavelo capture --output FILE`. The destination is checked first; then the user picks
 * an area, the area is captured and the image is written as PNG. captureOutputPath accepts the two
 * argument shapes, captureToFile does the work as a task, and runCaptureToFileCommand blocks on
 * that task with QCoro::waitFor. A failure or a cancelled pick ends with status 1 and nothing
 * written.
 */
#include "cli/CaptureCommand.h"

#include "capture/CaptureLog.h"
#include "capture/ScreenshotAreaPicker.h"
#include "capture/ScreenshotCapturer.h"
#include "core/ConsoleLog.h"
#include "core/ScreenshotCapturingError.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace kavelo {

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitNotWritten = 1;
constexpr int kExitUsage = 2;

// Checked before the overlay appears, so that the user does not select an area only to learn that
// it cannot be saved.
QString unwritableReason(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("it is a folder");
    // The folder comes from the absolute path, so a bare `shot.png` is checked against the current
    // directory.
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("its folder does not exist");
    if (!folder.isWritable())
        return QStringLiteral("its folder is not writable");
    // A file that does not exist yet passes; only its folder must be writable.
    if (info.exists() && !info.isWritable())
        return QStringLiteral("the file is not writable");
    return {};
}

} // namespace

QString captureOutputPath(const QStringList &arguments)
{
    if (arguments.size() == 2 && arguments[0] == u"--output")
        return arguments[1];
    if (arguments.size() == 1 && arguments[0].startsWith(u"--output="))
        return arguments[0].mid(9);
    return {};
}

QCoro::Task<int> captureToFile(QString outputPath, ScreenshotAreaPicker &picker,
                               ScreenshotCapturer &capturer)
{
    if (const QString reason = unwritableReason(outputPath); !reason.isEmpty()) {
        logLine(lcCapture, QStringLiteral("Cannot write %1: %2.").arg(outputPath, reason));
        co_return kExitNotWritten;
    }
    QImage image;
    try {
        const ScreenshotSelectionArea area = co_await picker.pickScreenshotArea();
        // A statement of its own: GCC 12 mishandles non-trivial temporaries inside co_await.
        QCoro::Task<QImage> capturing = capturer.captureArea(area);
        image = co_await capturing;
    } catch (const ScreenshotCapturingError &error) {
        // A cancelled pick ends with status 1 but logs nothing.
        if (error.errorCase() != ScreenshotCapturingError::Case::capturingCancelled)
            logLine(lcCapture, QStringLiteral("Screenshot capture failed: ") + error.description());
        co_return kExitNotWritten;
    } catch (const std::exception &error) {
        logLine(lcCapture, QStringLiteral("Screenshot capture failed: ") + describeException(error));
        co_return kExitNotWritten;
    }

    // Written to a temporary file and renamed: a failed write leaves no partial PNG behind, and
    // an existing file is replaced only by a complete one.
    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly)) {
        logLine(lcCapture, QStringLiteral("Cannot write %1: %2.").arg(outputPath, file.errorString()));
        co_return kExitNotWritten;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image) || !file.commit()) {
        // The writer's own error names a failed encoding; when it reports none, the failure was
        // the file's, for example the rename in commit().
        const QString reason = writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                            : file.errorString();
        file.cancelWriting();
        logLine(lcCapture, QStringLiteral("Cannot write %1: %2.").arg(outputPath, reason));
        co_return kExitNotWritten;
    }
    co_return kExitWritten;
}

int runCaptureToFileCommand(const QStringList &arguments, ScreenshotAreaPicker &picker,
                            ScreenshotCapturer &capturer)
{
    const QString outputPath = captureOutputPath(arguments);
    // Covers both a missing output argument and any extra words, since captureOutputPath returns
    // empty for every other shape.
    if (outputPath.isEmpty()) {
        logLine(lcCapture, QStringLiteral("Usage: kavelo capture [--output FILE]"));
        return kExitUsage;
    }
    // waitFor runs an event loop until the pick, the capture and the write have finished.
    return QCoro::waitFor(captureToFile(outputPath, picker, capturer));
}

} // namespace kavelo
