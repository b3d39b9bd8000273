#pragma once

#include "ai/catalog/SmartAction.h"

#include <QString>

namespace kavelo {

// One suggested action with its short finding (the button's second line). Immutable. The producer
// trims the context and sets the subtitle limit (40 everywhere today).
class SmartActionSuggestion
{
public:
    SmartActionSuggestion(SmartAction action, QString context, int maximumSubtitleLength);

    SmartAction action() const { return m_action; }
    const QString &context() const { return m_context; }
    int maximumSubtitleLength() const { return m_maximumSubtitleLength; }
    // The action's identifier: a list never holds two suggestions the panel cannot tell apart.
    QString id() const;

    bool operator==(const SmartActionSuggestion &) const = default;

private:
    SmartAction m_action;
    QString m_context;
    int m_maximumSubtitleLength;
};

} // namespace kavelo
