#pragma once

#include "core/ColorSchemePreference.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace kavelo {

// Whether the design system draws its dark or its light colours. Follows the desktop's stated
// light/dark preference where the composition root gives one, else the desktop's palette (a dark
// window colour means a dark desktop), unless a caller pins a scheme, as the panel renders for
// review do. One per process; main thread.
class KaveloAppearance : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged FINAL)

public:
    static KaveloAppearance *instance();
    static KaveloAppearance *create(QQmlEngine *, QJSEngine *);

    bool isDark() const;
    // Pins the scheme; std::nullopt follows the desktop again.
    void setPinnedDark(std::optional<bool> dark);
    // Follows `preference` from now on; while it states none, the palette decides.
    void followDesktopPreference(std::shared_ptr<ColorSchemePreference> preference);

Q_SIGNALS:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KaveloAppearance();
    void update(const std::function<void()> &change);

    std::optional<bool> m_pinnedDark;
    std::optional<bool> m_preferredDark;
    bool m_systemDark = false;
    std::shared_ptr<ColorSchemePreference> m_preference;
};

} // namespace kavelo
