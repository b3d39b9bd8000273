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
    return m_pinnedDark.value_or(m_systemDark);
}

void KaveloAppearance::setPinnedDark(std::optional<bool> dark)
{
    const bool before = isDark();
    m_pinnedDark = dark;
    if (isDark() != before)
        Q_EMIT darkChanged();
}

bool KaveloAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        const bool before = isDark();
        m_systemDark = paletteIsDark();
        if (isDark() != before)
            Q_EMIT darkChanged();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kavelo
