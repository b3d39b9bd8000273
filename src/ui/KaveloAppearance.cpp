/*
 * Decides dark or light for QML from three sources in priority order: a pinned value, the
 * desktop's stated preference, then the lightness of the application palette's window colour. One
 * shared instance is created lazily and parented to the application. Every state change goes
 * through update(), which compares isDark() before and after, so darkChanged fires only when the
 * effective answer flips. Palette changes arrive through an application event filter, and
 * preference changes through the watched ColorSchemePreference.
 */
#include "ui/KaveloAppearance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

namespace kavelo {

namespace {

bool paletteIsDark()
{
    // Lightness runs from 0 to 255, so a window colour of lightness 127 or less counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

KaveloAppearance::KaveloAppearance()
    : m_systemDark(paletteIsDark())
{
    // A desktop switching between light and dark changes the application palette.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

KaveloAppearance *KaveloAppearance::instance()
{
    static KaveloAppearance *appearance = [] {
        auto *created = new KaveloAppearance;
        // Lives as long as the application; QML must never take ownership of it.
        if (QCoreApplication::instance())
            created->setParent(QCoreApplication::instance());
        QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
        return created;
    }();
    return appearance;
}

KaveloAppearance *KaveloAppearance::create(QQmlEngine *, QJSEngine *)
{
    return instance();
}

bool KaveloAppearance::isDark() const
{
    // Pinned wins over preferred, and preferred over the palette: with nothing pinned and a stated
    // preference of light, the answer is false even on a dark palette.
    return m_pinnedDark.value_or(m_preferredDark.value_or(m_systemDark));
}

void KaveloAppearance::update(const std::function<void()> &change)
{
    const bool before = isDark();
    change();
    if (isDark() != before)
        Q_EMIT darkChanged();
}

void KaveloAppearance::setPinnedDark(std::optional<bool> dark)
{
    update([&] { m_pinnedDark = dark; });
}

void KaveloAppearance::followDesktopPreference(std::shared_ptr<ColorSchemePreference> preference)
{
    m_preference = std::move(preference);
    // Clears any earlier stated preference, so a null preference leaves the palette in charge.
    update([&] { m_preferredDark.reset(); });
    if (!m_preference)
        return;
    m_preference->watch([this](ColorSchemePreference::Scheme scheme) {
        update([&] {
            switch (scheme) {
            case ColorSchemePreference::Scheme::dark:
                m_preferredDark = true;
                break;
            case ColorSchemePreference::Scheme::light:
                m_preferredDark = false;
                break;
            case ColorSchemePreference::Scheme::noPreference:
                m_preferredDark.reset();
                break;
            }
        });
    });
}

bool KaveloAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        update([&] { m_systemDark = paletteIsDark(); });
    return QObject::eventFilter(watched, event);
}

} // namespace kavelo
