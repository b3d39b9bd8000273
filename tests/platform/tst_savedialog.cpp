// The save dialog goes to the desktop's FileChooser portal (a stand-in portal on a private session
// bus) and falls back to Qt's own dialog where the portal has none or cannot show it.
#include "capture/FakePortalSession.h"
#include "integrations/QtSaveFileDialog.h"
#include "integrations/defaultSaveFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

using namespace kavelo;

class TestSaveDialog : public QObject
{
    Q_OBJECT

    test::PrivateSessionBus m_bus; // before anything touches QtDBus

    // Rejects the next Qt file dialog as soon as it is shown; counts those it saw.
    int m_qtDialogs = 0;
    void rejectQtDialogWhenShown()
    {
        QTimer::singleShot(50, this, [this] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                ++m_qtDialogs;
                dialog->reject();
            } else {
                rejectQtDialogWhenShown();
            }
        });
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_bus.isRunning(), qPrintable(m_bus.error())); }

    // First: a portal without a FileChooser (as sway's wlr back end alone has) leaves the question
    // to Qt's dialog, and is asked again next time (it answered at once, so it may change).
    void portalWithoutFileChooserFallsBackToQtDialog()
    {
        test::FakePortalProcess portal; // Screenshot and GlobalShortcuts only
        QVERIFY(portal.isReady());
        QtSaveFileDialog dialog;
        for (int attempt = 0; attempt < 2; ++attempt) {
            rejectQtDialogWhenShown();
            QCOMPARE(dialog.chooseDestination(QStringLiteral("a.png"), QStringLiteral("image/png")), std::nullopt);
        }
        QCOMPARE(m_qtDialogs, 2);
    }

    void portalAnswers_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("expected");     // the path returned; empty for none
        QTest::addColumn<bool>("qtDialogShown");

        const QString chosen = QDir::tempPath() + QStringLiteral("/Kavelo test/Shot 1 100%.png");
        QTest::newRow("chosen file, name with spaces and percent")
            << QStringLiteral("savefile success ") + chosen << QStringLiteral("image/png") << chosen << false;
        QTest::newRow("text file") << QStringLiteral("savefile success /tmp/notes.txt")
                                   << QStringLiteral("text/plain") << QStringLiteral("/tmp/notes.txt") << false;
        QTest::newRow("user cancels") << QStringLiteral("savefile cancel") << QStringLiteral("image/png")
                                      << QString() << false;
        QTest::newRow("not a local file") << QStringLiteral("savefile remote") << QStringLiteral("image/png")
                                          << QString() << false;
        QTest::newRow("portal cannot show its dialog") << QStringLiteral("savefile fail")
                                                       << QStringLiteral("image/png") << QString() << true;
    }

    void portalAnswers()
    {
        QFETCH(QString, script);
        QFETCH(QString, mimeType);
        QFETCH(QString, expected);
        QFETCH(bool, qtDialogShown);

        test::FakePortalProcess portal({QStringLiteral("--file-chooser")});
        QVERIFY(portal.isReady());
        QVERIFY(portal.command(script));
        m_qtDialogs = 0;
        if (qtDialogShown)
            rejectQtDialogWhenShown();

        QtSaveFileDialog dialog;
        const QString name = mimeType == u"image/png" ? QStringLiteral("Kavelo 2026-12-17 at 09.41.00.png")
                                                       : QStringLiteral("notes.txt");
        const std::optional<QString> answer = dialog.chooseDestination(name, mimeType);
        QCOMPARE(answer.value_or(QString()), expected);
        QCOMPARE(m_qtDialogs, qtDialogShown ? 1 : 0);

        // The portal was asked modally, in the type's default folder, with the proposed name and
        // the one type offered (the folder as the NUL-terminated bytes the portal expects).
        const QString asked = portal.waitForEvent(QStringLiteral("savefile "));
        QVERIFY2(asked.contains(QStringLiteral(" name=") + name + u' '), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral(" folder=") + defaultSaveFolder(mimeType) + u' '), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral(":1:") + mimeType + QStringLiteral(" current=") + mimeType),
                 qPrintable(asked));
        QVERIFY2(asked.endsWith(QStringLiteral(" modal=true")), qPrintable(asked));
    }
};

QTEST_MAIN(TestSaveDialog)
#include "tst_savedialog.moc"
