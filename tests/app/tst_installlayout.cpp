// The installed tree, as `cmake --install` lays it out under a prefix other than the configured
// one (the prefix actually used decides every path written into installed files), and as a
// package build stages it under DESTDIR for /usr. The installed launcher must find the installed
// application, and the desktop files must pass the desktop's own validators.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// exitCode stays -1 for a run that timed out, crashed or never started, so a check for 0 fails in
// each of those cases.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 120 seconds. The environment defaults to the test's own, so only callers that must
// add or remove DESTDIR pass one.
Result run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A process that failed to start also ends up here, because waitForFinished then returns false
    // at once; its error text goes into err.
    if (!process.waitForFinished(120'000))
        return {-1, {}, QStringLiteral("did not finish: ") + process.errorString()};
    // A crash is reported as -1 rather than as whatever exit code Qt holds, so only a normal exit
    // with 0 passes.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Returns the value of the first line starting with "Exec=", with the five-character key cut off.
// It returns empty when the file can't be opened or has no such line.
QString execLine(const QString &desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

} // namespace

// initTestCase installs once, and every other test reads that same tree; the temporary root and
// everything in it go away with the object.
class TestInstallLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Set to <temporary root>/opt/kavelo, a prefix that differs from the configured one.
    QString m_prefix;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_prefix = m_root.filePath(QStringLiteral("opt/kavelo"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An inherited DESTDIR would stage the install under another folder, and every path check
        // below expects files directly under m_prefix.
        environment.remove(QStringLiteral("DESTDIR"));
        const Result installed = run(QStringLiteral(KAVELO_CMAKE_COMMAND),
                                     {QStringLiteral("--install"), QStringLiteral(KAVELO_BINARY_DIR),
                                      QStringLiteral("--prefix"), m_prefix},
                                     environment);
        // On failure the message shows cmake's standard output and error output joined together.
        QVERIFY2(installed.exitCode == 0, qPrintable(installed.out + installed.err));
    }

    void filesLandInTheirFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::addRow("launcher") << QStringLiteral("bin/kavelo") << true;
        QTest::addRow("application") << QStringLiteral("libexec/kavelo/kavelo-app") << true;
        QTest::addRow("desktop entry") << QStringLiteral("share/applications/app.kavelo.Kavelo.desktop") << false;
        QTest::addRow("metainfo") << QStringLiteral("share/metainfo/app.kavelo.Kavelo.metainfo.xml") << false;
        QTest::addRow("app icon") << QStringLiteral("share/icons/hicolor/scalable/apps/app.kavelo.Kavelo.svg") << false;
        QTest::addRow("symbolic icon") << QStringLiteral("share/icons/hicolor/symbolic/apps/app.kavelo.Kavelo-symbolic.svg") << false;
        QTest::addRow("bash completion") << QStringLiteral("share/bash-completion/completions/kavelo") << false;
        QTest::addRow("fish completion") << QStringLiteral("share/fish/vendor_completions.d/kavelo.fish") << false;
        QTest::addRow("zsh completion") << QStringLiteral("share/zsh/vendor-completions/_kavelo") << false;
        // The man page row is added only when help2man is found on PATH, so machines without it
        // still pass the other rows.
        if (!QStandardPaths::findExecutable(QStringLiteral("help2man")).isEmpty())
            QTest::addRow("man page") << QStringLiteral("share/man/man1/kavelo.1") << false;
    }

    void filesLandInTheirFolders()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(m_prefix + QLatin1Char('/') + path);
        QVERIFY2(info.isFile(), qPrintable(info.filePath()));
        // Compared both ways: data files must not carry the executable bit, just as programs must
        // carry it.
        QCOMPARE(info.isExecutable(), executable);
    }

    void installedLauncherRunsInstalledApplication()
    {
        // Only the installed tree: the build tree's kavelo-app is not beside this launcher.
        const Result version = run(m_prefix + QStringLiteral("/bin/kavelo"), {QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        // Exact match, trailing newline included.
        QCOMPARE(version.out, QStringLiteral("kavelo " KAVELO_VERSION "\n"));
        const Result help = run(m_prefix + QStringLiteral("/bin/kavelo"), {QStringLiteral("ocr"), QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith(QStringLiteral("usage: kavelo ocr")));
    }

    void desktopEntryStartsTheInstalledLauncher()
    {
        // A prefix off PATH: the entry names the launcher by its installed path.
        QCOMPARE(execLine(m_prefix + QStringLiteral("/share/applications/app.kavelo.Kavelo.desktop")),
                 m_prefix + QStringLiteral("/bin/kavelo"));

        // A package build: staged under DESTDIR for /usr, where the launcher is on PATH.
        const QString stage = m_root.filePath(QStringLiteral("stage"));
        // Starts from the test's environment and adds DESTDIR; cmake prefixes it to every
        // installed path, so /usr files land under stage/usr.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), stage);
        const Result staged = run(QStringLiteral(KAVELO_CMAKE_COMMAND),
                                  {QStringLiteral("--install"), QStringLiteral(KAVELO_BINARY_DIR), QStringLiteral("--prefix"),
                                   QStringLiteral("/usr")},
                                  environment);
        QVERIFY2(staged.exitCode == 0, qPrintable(staged.out + staged.err));
        // With the /usr prefix, the entry names the launcher by its bare name rather than by a
        // path.
        QCOMPARE(execLine(stage + QStringLiteral("/usr/share/applications/app.kavelo.Kavelo.desktop")), QStringLiteral("kavelo"));
        QVERIFY(QFileInfo(stage + QStringLiteral("/usr/bin/kavelo")).isExecutable());
    }

    void desktopFilesPassTheirValidators_data()
    {
        // The program is searched on PATH by name; the fixed arguments come before the file to
        // check.
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addRow("desktop entry") << QStringLiteral("desktop-file-validate") << QStringList()
                                       << QStringLiteral("share/applications/app.kavelo.Kavelo.desktop");
        QTest::addRow("metainfo") << QStringLiteral("appstreamcli")
                                  << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic")}
                                  << QStringLiteral("share/metainfo/app.kavelo.Kavelo.metainfo.xml");
        // The shells parse the completions without running them.
        QTest::addRow("bash completion") << QStringLiteral("bash") << QStringList{QStringLiteral("-n")}
                                         << QStringLiteral("share/bash-completion/completions/kavelo");
        QTest::addRow("zsh completion") << QStringLiteral("zsh") << QStringList{QStringLiteral("-n")}
                                        << QStringLiteral("share/zsh/vendor-completions/_kavelo");
    }

    void desktopFilesPassTheirValidators()
    {
        QFETCH(QString, validator);
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        const QString program = QStandardPaths::findExecutable(validator);
        // A missing validator fails the row instead of skipping it.
        QVERIFY2(!program.isEmpty(), qPrintable(validator + QStringLiteral(" is missing: run scripts/install-deps")));
        // The file path is appended to the fetched copy of the arguments, so it is always the last
        // argument.
        const Result result = run(program, arguments << m_prefix + QLatin1Char('/') + file);
        QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
        // A zero exit code is not enough: any "W: " or "warning" in standard output also fails the
        // row. Standard error is not searched.
        QVERIFY2(!result.out.contains(QStringLiteral("W: ")) && !result.out.contains(QStringLiteral("warning")),
                 qPrintable(result.out));
    }
};

// No GUI application object is needed, since every check runs external processes or reads files.
QTEST_GUILESS_MAIN(TestInstallLayout)
#include "tst_installlayout.moc"
