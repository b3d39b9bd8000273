// Which command the autostart entry runs: the `kavelo` launcher (never kavelo-app), by name when
// the launcher beside the application is the one on PATH, by its path otherwise. Laid out in a
// temporary folder the way the build tree and an installed prefix are.
#include "app/launcherCommand.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavelo;

namespace {

void makeExecutable(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

} // namespace

class TestLauncherCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void command_data()
    {
        QTest::addColumn<QString>("layout");   // "build" or "installed"
        QTest::addColumn<bool>("onPath");      // the launcher's folder is on PATH
        QTest::addColumn<QString>("expected"); // relative to the temporary root, or a bare name

        QTest::addRow("build tree") << QStringLiteral("build") << false << QStringLiteral("build/src/app/kavelo");
        QTest::addRow("build tree on PATH") << QStringLiteral("build") << true << QStringLiteral("kavelo");
        QTest::addRow("installed, prefix on PATH") << QStringLiteral("installed") << true << QStringLiteral("kavelo");
        QTest::addRow("installed, prefix off PATH") << QStringLiteral("installed") << false << QStringLiteral("prefix/bin/kavelo");
    }

    void command()
    {
        QFETCH(QString, layout);
        QFETCH(bool, onPath);
        QFETCH(QString, expected);

        QTemporaryDir root;
        QString applicationDirectory;
        QString launcherDirectory;
        if (layout == QLatin1String("build")) {
            applicationDirectory = launcherDirectory = root.filePath(QStringLiteral("build/src/app"));
            makeExecutable(root.filePath(QStringLiteral("build/src/app/kavelo-app")));
            makeExecutable(root.filePath(QStringLiteral("build/src/app/kavelo")));
        } else {
            // The relative place between the install folders this build was configured with.
            launcherDirectory = root.filePath(QStringLiteral("prefix/bin"));
            applicationDirectory = root.filePath(QStringLiteral("prefix/" KAVELO_APP_INSTALL_DIR));
            makeExecutable(applicationDirectory + QStringLiteral("/kavelo-app"));
            makeExecutable(launcherDirectory + QStringLiteral("/kavelo"));
        }
        // Another kavelo earlier on PATH must not be taken for ours.
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        makeExecutable(elsewhere + QStringLiteral("/kavelo"));
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", (onPath ? launcherDirectory : elsewhere).toLocal8Bit() + ":/usr/bin:/bin");
        const QString command = launcherCommand(applicationDirectory);
        qputenv("PATH", savedPath);

        QCOMPARE(command, expected.contains(QLatin1Char('/')) ? root.filePath(expected) : expected);
    }
};

QTEST_GUILESS_MAIN(TestLauncherCommand)
#include "tst_launchercommand.moc"
