#pragma once

#include "core/SettingsPresenter.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace kavelo {

// What the settings window's section bar shows for each section. The raw value is the section's
// identity ("general", "integrations", "subscription", "about"); the usage section is titled
// Subscription.
struct SettingsSectionContent
{
    QString rawValue;
    QString title;
    QString symbolName;

    static SettingsSectionContent forSection(SettingsSection section);
    // The section bar's order: always all four.
    static const QList<SettingsSection> &allSections();
    static std::optional<SettingsSection> sectionFromRawValue(const QString &rawValue);
    // [{rawValue, title, symbolName}] in the bar's order, for the window's QML.
    static QVariantList sectionList();
};

} // namespace kavelo
