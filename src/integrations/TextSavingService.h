#pragma once

#include "integrations/SaveFileDialog.h"
#include "integrations/TextSaver.h"

#include <memory>

namespace kavelo {

// TextSaver: offers the file type the desktop registers for the proposed name's extension (plain
// text when it knows none) and writes UTF-8 atomically. Main thread only.
class TextSavingService final : public TextSaver
{
public:
    explicit TextSavingService(std::shared_ptr<SaveFileDialog> dialog);

    void saveText(const QString &text, const QString &fileName) override;

    // The MIME type offered for `fileName`: the shared MIME database's type for its extension,
    // "text/plain" when the extension is unknown or missing.
    static QString mimeTypeNameForFileName(const QString &fileName);

private:
    std::shared_ptr<SaveFileDialog> m_dialog;
};

} // namespace kavelo
