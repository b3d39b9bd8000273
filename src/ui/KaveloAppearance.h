#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace kavelo {

// Whether the design system draws its dark or its light colours. Follows the desktop's palette
// (a dark window colour means a dark desktop) unless a caller pins a scheme, as the panel renders
// for review do. One per process; main thread.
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

Q_SIGNALS:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KaveloAppearance();

    std::optional<bool> m_pinnedDark;
    bool m_systemDark = false;
};

} // namespace kavelo
