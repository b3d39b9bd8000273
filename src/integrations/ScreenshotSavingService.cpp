/*
 * Asks the dialog for a PNG destination named after the clock's current moment. It encodes the
 * image in memory and only then writes the file atomically, so an encoding failure never touches
 * the disk.
 */
#include "integrations/ScreenshotSavingService.h"

#include "integrations/ScreenshotSavingError.h"
#include "integrations/writeFileAtomically.h"

#include <QBuffer>
#include <QImageWriter>

namespace kavelo {

ScreenshotSavingService::ScreenshotSavingService(std::shared_ptr<SaveFileDialog> dialog, Clock clock)
    : m_dialog(std::move(dialog))
    , m_clock(std::move(clock))
{
}

QString ScreenshotSavingService::proposedFileName(const QDateTime &moment)
{
    // Converted to local time first: 13:05:09 UTC in a UTC+1 zone gives "... at 14.05.09.png".
    // Dots separate the time parts.
    return QStringLiteral("Screenshot ")
        + moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"))
        + QStringLiteral(".png");
}

void ScreenshotSavingService::saveScreenshot(const QImage &image)
{
    const std::optional<QString> destination
        = m_dialog->chooseDestination(proposedFileName(m_clock()), QStringLiteral("image/png"));
    // A cancel and an empty path both return quietly, before any encoding work.
    if (!destination || destination->isEmpty())
        return;

    // Encodes into a memory buffer first, so a failed conversion throws before the destination is
    // touched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A null image, a writer failure or zero output bytes each count as a failed conversion.
    if (image.isNull() || !writer.write(image) || png.isEmpty())
        throw ScreenshotSavingError(ScreenshotSavingError::Case::convertingFailed);

    writeFileAtomically(*destination, png);
}

} // namespace kavelo
