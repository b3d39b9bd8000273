/*
 * Maps each settings section to its raw value, translated title and symbol name. From that it
 * derives the fixed section order, the raw-value lookup and the list the window's QML reads.
 */
#include "ui/settings/SettingsSectionContent.h"

#include <QCoreApplication>

#include <QVariantMap>

namespace kavelo {

SettingsSectionContent SettingsSectionContent::forSection(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        // Titles are translated under the context kavelo::SettingsSection, so translation files
        // must use that context.
        return {QStringLiteral("general"), QCoreApplication::translate("kavelo::SettingsSection", "General"), QStringLiteral("gearshape")};
    case SettingsSection::integrations:
        return {QStringLiteral("integrations"), QCoreApplication::translate("kavelo::SettingsSection", "Integrations"), QStringLiteral("checkmark.shield")};
    case SettingsSection::usage:
        // The usage section's raw value is "subscription", so looking up "usage" gives nullopt.
        return {QStringLiteral("subscription"), QCoreApplication::translate("kavelo::SettingsSection", "Subscription"), QStringLiteral("sparkles")};
    case SettingsSection::about:
        return {QStringLiteral("about"), QCoreApplication::translate("kavelo::SettingsSection", "About"), QStringLiteral("info.circle")};
    }
    // A value outside the enum gets empty fields.
    return {};
}

const QList<SettingsSection> &SettingsSectionContent::allSections()
{
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const QList<SettingsSection> sections{SettingsSection::general, SettingsSection::integrations,
                                                 SettingsSection::usage, SettingsSection::about};
    return sections;
}

std::optional<SettingsSection> SettingsSectionContent::sectionFromRawValue(const QString &rawValue)
{
    for (SettingsSection section : allSections()) {
        // A linear scan in bar order: "about" is matched on the fourth comparison.
        if (forSection(section).rawValue == rawValue)
            return section;
    }
    return std::nullopt;
}

QVariantList SettingsSectionContent::sectionList()
{
    QVariantList list;
    for (SettingsSection section : allSections()) {
        const SettingsSectionContent content = forSection(section);
        list.append(QVariantMap{{QStringLiteral("rawValue"), content.rawValue},
                                {QStringLiteral("title"), content.title},
                                {QStringLiteral("symbolName"), content.symbolName}});
    }
    return list;
}

} // namespace kavelo
