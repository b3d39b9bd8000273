#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace kavelo {

// The updater as its small window sees it: what to show and the two answers the user can give.
// The application's updater implements it; the window (UpdaterWindow, UpdaterView.qml) knows
// nothing else of it. Main thread only.
class UpdaterViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application's updater")
    Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates NOTIFY isCheckingForUpdatesChanged FINAL)
    Q_PROPERTY(bool isShowingInterface READ isShowingInterface NOTIFY isShowingInterfaceChanged FINAL)
    Q_PROPERTY(bool isUpdateAvailable READ isUpdateAvailable NOTIFY isUpdateAvailableChanged FINAL)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY availableVersionChanged FINAL)
    Q_PROPERTY(QUrl availableUpdateUrl READ availableUpdateUrl NOTIFY availableUpdateUrlChanged FINAL)
    // What the newer release brings, as the feed words it; "" when it says nothing.
    Q_PROPERTY(QString availableReleaseNotes READ availableReleaseNotes NOTIFY availableReleaseNotesChanged FINAL)
    // The window's one line: checking, the newer version, up to date, or why the check failed.
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged FINAL)

public:
    using QObject::QObject;

    virtual bool isCheckingForUpdates() const = 0;
    virtual bool isShowingInterface() const = 0;
    virtual bool isUpdateAvailable() const = 0;
    virtual QString availableVersion() const = 0;
    virtual QUrl availableUpdateUrl() const = 0;
    virtual QString availableReleaseNotes() const = 0;
    virtual QString statusText() const = 0;

    // Opens the newer release's page and closes the interface.
    Q_INVOKABLE virtual void openAvailableUpdate() = 0;
    // The user closed the interface: the update process is finished.
    Q_INVOKABLE virtual void dismiss() = 0;

Q_SIGNALS:
    void isCheckingForUpdatesChanged();
    void isShowingInterfaceChanged();
    void isUpdateAvailableChanged();
    void availableVersionChanged();
    void availableUpdateUrlChanged();
    void availableReleaseNotesChanged();
    void statusTextChanged();
    // The interface is about to show: its window comes to the front, taking focus.
    void interfaceActivationRequested();
};

} // namespace kavelo
