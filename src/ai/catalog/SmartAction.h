#pragma once

#include "ai/catalog/AccentGradient.h"
#include "ai/catalog/TaskPrompt.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavelo {

// The AI-chosen actions of the capture panel. Declaration order is catalog order everywhere (the
// offered list, the prompt sent to selection, persisted orderings); never reorder the cases.
// `placeholder` is not a real action: it only lets the panel draw a skeleton button.
enum class SmartAction {
    extractCode,
    extractTable,
    summarizeText,
    translateText,
    explainError,
    decodeQRCode,
    blurSensitiveInfo,
    saveContact,
    createCalendarEvent,
    createLinearIssue,
    placeholder,
};

// The catalog as pure functions of the case. They are found by argument-dependent lookup
// (`title(action)`); inside a class with a member of the same name, qualify them (`kavelo::id(a)`).

// The stable string identifier: the action is identified, hashed and compared by it.
QString id(SmartAction action);
// Exact, case-sensitive parse; any other string yields no action ("placeholder" parses).
std::optional<SmartAction> smartActionFromId(const QString &identifier);
QString title(SmartAction action);
// The symbol name of the catalog (SF Symbols names); the UI maps it to its own icon set.
QString iconName(SmartAction action);
// Side of the square frame the icon is drawn in, in points.
double iconBoxSize(SmartAction action);
AccentGradient accentGradient(SmartAction action);
// Used only by selection: tells the model when the action fits.
QString fitDescription(SmartAction action);
// Only the five model-prompt actions have one; the others are dispatched by case.
std::optional<TaskPrompt> taskPrompt(SmartAction action);
// File name of a saved text result: the title as is, then ".csv" for extractTable, ".md" otherwise.
QString resultFileName(SmartAction action);
// How a text result is shown: code and table results as fenced blocks, every other one unchanged.
QString resultDisplayText(SmartAction action, const QString &text);

// All eleven cases in catalog order.
const QList<SmartAction> &allSmartActions();
// The ten real actions in catalog order: every case except placeholder.
const QList<SmartAction> &offeredSmartActions();

size_t qHash(SmartAction action, size_t seed = 0) noexcept;

} // namespace kavelo
