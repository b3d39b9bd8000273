#pragma once

#include "ai/catalog/SmartAction.h"
#include "ai/catalog/SmartActionSuggestion.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

namespace kavelo {

// Asks the AI which of the offered smart actions fit a capture. Proposes only, never runs an
// action. Main thread; fails with SmartActionSelectionError, OpenAIChatCompletionError, the
// backend client's errors or DecodingError.
class SmartActionSelector
{
public:
    virtual ~SmartActionSelector() = default;

    // `ocrText` is the assembled text (possibly empty); `offeredActions` in the order to present.
    virtual QCoro::Task<QList<SmartActionSuggestion>> selectActions(QImage screenshot, QString ocrText,
                                                                    QList<SmartAction> offeredActions) = 0;
};

} // namespace kavelo
