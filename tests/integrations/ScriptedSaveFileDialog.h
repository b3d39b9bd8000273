#pragma once

#include "integrations/SaveFileDialog.h"

#include <QStringList>

namespace kavelo::test {

// A save dialog that answers with a path the test chose (or cancels when it has none) and
// records what it was asked.
class ScriptedSaveFileDialog final : public SaveFileDialog
{
public:
    std::optional<QString> answer;
    QStringList proposedNames;
    QStringList mimeTypeNames;

    std::optional<QString> chooseDestination(const QString &proposedName,
                                             const QString &mimeTypeName) override
    {
        proposedNames << proposedName;
        mimeTypeNames << mimeTypeName;
        return answer;
    }
};

} // namespace kavelo::test
