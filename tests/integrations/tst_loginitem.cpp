// The login item as an XDG autostart entry, written and removed under a temporary
// XDG_CONFIG_HOME (and a temporary system-wide XDG_CONFIG_DIRS for the override case).
#include "core/ConsoleLog.h"
#include "integrations/LoginItemManagementService.h"
#include "platform/xdg/XdgAutostartEntry.h"
#include "support/StdoutCapture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace kavelo;

namespace {

// Reads the whole file and returns empty bytes when it cannot be opened, so a missing entry
// compares as empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent directories first, and returns true only if every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class LoginItemTest : public QObject
{
    Q_OBJECT

private:
    // Emplaced in init, so each test gets a new directory and the previous one is destroyed and
    // removed.
    std::optional<QTemporaryDir> m_dir;
    QString m_userEntry;
    QString m_systemEntry;

private Q_SLOTS:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        // Pointing both XDG variables into the temporary directory keeps the service away from the
        // real autostart folders; the two entry paths below follow from them.
        qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("home-config")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", m_dir->filePath(QStringLiteral("etc-xdg")).toLocal8Bit());
        m_userEntry = m_dir->filePath(QStringLiteral("home-config/autostart/kavelo.desktop"));
        m_systemEntry = m_dir->filePath(QStringLiteral("etc-xdg/autostart/kavelo.desktop"));
    }

    void enableWritesEntryAndDisableRemovesIt()
    {
        // The program path given here becomes the Exec line of the entry that is written.
        LoginItemManagementService loginItem(QStringLiteral("/usr/bin/kavelo"));
        QVERIFY(!loginItem.isEnabled());
        QVERIFY(!QFile::exists(m_userEntry));

        loginItem.setEnabled(true);
        QVERIFY(loginItem.isEnabled());
        QCOMPARE(contents(m_userEntry),
                 QByteArray("[Desktop Entry]\nType=Application\nName=Kavelo\nExec=/usr/bin/kavelo\n"
                            "Icon=app.kavelo.Kavelo\nX-GNOME-Autostart-enabled=true\n"));
        // A second instance sees the same state; enabling twice is harmless.
        LoginItemManagementService other(QStringLiteral("/usr/bin/kavelo"));
        QVERIFY(other.isEnabled());
        other.setEnabled(true);
        QVERIFY(other.isEnabled());

        loginItem.setEnabled(false);
        QVERIFY(!loginItem.isEnabled());
        QVERIFY(!QFile::exists(m_userEntry));
        loginItem.setEnabled(false); // nothing to remove: no error
        QVERIFY(!loginItem.isEnabled());
    }

    void entryStates_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("enabled");
        // A minimal entry with no Hidden line and no GNOME switch, which reads as enabled.
        const QByteArray head("[Desktop Entry]\nType=Application\nName=Kavelo\nExec=kavelo\n");
        QTest::addRow("plain") << head << true;
        QTest::addRow("hidden") << head + "Hidden=true\n" << false;
        QTest::addRow("hidden false") << head + "Hidden=false\n" << true;
        QTest::addRow("switched off in GNOME") << head + "X-GNOME-Autostart-enabled=false\n" << false;
        // Hidden only counts inside the [Desktop Entry] group; the same key under an action group
        // is ignored.
        QTest::addRow("hidden in another group") << head + "[Desktop Action x]\nHidden=true\n" << true;
    }

    void entryStates()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, enabled);
        QVERIFY(writeFile(m_userEntry, entry));
        QCOMPARE(LoginItemManagementService(QStringLiteral("kavelo")).isEnabled(), enabled);
    }

    void systemWideEntryIsHiddenToDisable()
    {
        // Only a system-wide entry exists, and it reads as enabled.
        QVERIFY(writeFile(m_systemEntry, "[Desktop Entry]\nType=Application\nName=Kavelo\nExec=kavelo\n"));
        LoginItemManagementService loginItem(QStringLiteral("kavelo"));
        QVERIFY(loginItem.isEnabled());

        // The system file is kept; disabling writes a user entry with Hidden=true that overrides
        // it.
        loginItem.setEnabled(false);
        QVERIFY(!loginItem.isEnabled());
        QVERIFY(contents(m_userEntry).contains("\nHidden=true\n"));
        QVERIFY(QFile::exists(m_systemEntry));

        // Re-enabling must leave no Hidden in the user entry, whether that entry is rewritten or
        // removed.
        loginItem.setEnabled(true);
        QVERIFY(loginItem.isEnabled());
        QVERIFY(!contents(m_userEntry).contains("Hidden"));
    }

    void execQuotesUnusualPaths_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        // A plain path is written unquoted, while a space forces double quotes around it.
        QTest::addRow("plain") << QStringLiteral("/opt/kavelo/bin/kavelo")
                               << QStringLiteral("Exec=/opt/kavelo/bin/kavelo");
        QTest::addRow("space") << QStringLiteral("/home/a b/kavelo")
                               << QStringLiteral("Exec=\"/home/a b/kavelo\"");
        // Inside the quotes, $, backtick and double quote each end up preceded by two backslashes
        // in the written line.
        QTest::addRow("shell characters") << QStringLiteral("/tmp/$x`y\"z/kavelo")
                                          << QStringLiteral("Exec=\"/tmp/\\\\$x\\\\`y\\\\\"z/kavelo\"");
        // A percent sign is doubled to %% even when no quoting is needed.
        QTest::addRow("percent") << QStringLiteral("/tmp/100%/kavelo")
                                 << QStringLiteral("Exec=/tmp/100%%/kavelo");
    }

    void execQuotesUnusualPaths()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        // The text is split into lines and matched whole, so the Exec line must equal the expected
        // string exactly.
        const QStringList lines = QString::fromUtf8(XdgAutostartEntry::entryText(program, QStringLiteral("Kavelo"), false))
                                      .split(QLatin1Char('\n'));
        // On failure, the message shows all the lines joined by bars.
        QVERIFY2(lines.contains(exec), qPrintable(lines.join(QLatin1Char('|'))));
    }

    void failureIsLoggedAndSwallowed()
    {
        // The autostart folder's place is taken by a file, so the entry cannot be written.
        QVERIFY(writeFile(QFileInfo(m_userEntry).absolutePath(), "not a folder"));
        LoginItemManagementService loginItem(QStringLiteral("kavelo"));
        test::StdoutCapture output;
        // The failure is only reported on stdout; the call itself does not throw or return an
        // error.
        loginItem.setEnabled(true);
        const QStringList lines = output.lines();
        // Exactly one line is logged: the fixed prefix followed by the underlying reason.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Failed to update launch at login: ")),
                 qPrintable(lines.first()));
        // After the failed write, the item still reads as disabled.
        QVERIFY(!loginItem.isEnabled());
    }
};

QTEST_GUILESS_MAIN(LoginItemTest)
#include "tst_loginitem.moc"
