/*
 * Asks the injected dialog for a destination, proposing a MIME type taken from the file name's
 * extension, then writes the text as UTF-8 through writeFileAtomically, whose errors propagate.
 */
#include "integrations/TextSavingService.h"

#include "integrations/writeFileAtomically.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace kavelo {

TextSavingService::TextSavingService(std::shared_ptr<SaveFileDialog> dialog)
    : m_dialog(std::move(dialog))
{
}

QString TextSavingService::mimeTypeNameForFileName(const QString &fileName)
{
    // Only the last suffix counts: "data.tar.gz" gives "gz", and "notes" gives none.
    const QString suffix = QFileInfo(fileName).suffix();
    if (!suffix.isEmpty()) {
        // Only the extension decides (no content sniffing): the file does not exist yet.
        const QList<QMimeType> types
            = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + suffix);
        // The database's default type counts as unknown, so an unregistered extension falls back
        // to text/plain.
        if (!types.isEmpty() && types.first().isValid() && !types.first().isDefault())
            return types.first().name();
    }
    return QStringLiteral("text/plain");
}

void TextSavingService::saveText(const QString &text, const QString &fileName)
{
    const std::optional<QString> destination
        = m_dialog->chooseDestination(fileName, mimeTypeNameForFileName(fileName));
    // A cancelled dialog or an empty path returns without writing or throwing.
    if (!destination || destination->isEmpty())
        return;
    writeFileAtomically(*destination, text.toUtf8());
}

} // namespace kavelo
