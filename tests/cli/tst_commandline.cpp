// The kavelo binary's command-line tools end to end: the real executable, its composition root,
// real recognition, and real HTTP to a loopback stand-in for kavelo-server.
#include "ai/FixtureBackend.h"

#include <QClipboard>
#include <QDir>
#include <QLocalServer>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using kavelo::test::FixtureBackend;

namespace {

// The binary and the fixture image come from build-time directory macros, so every case runs the
// freshly built kavelo and never one found on PATH.
const QString kaveloProgram = QStringLiteral(KAVELO_BINARY_DIR "/src/app/kavelo");
const QString textImage = QStringLiteral(KAVELO_FIXTURES_DIR "/vision/text-dark.png");

// Result keeps what one run of the command reported; when run() gives up waiting it returns this
// default, and the exitCode of -1 then fails any exit-code comparison.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// Each case starts the built kavelo as a child process, with an environment that points it at a
// private temporary home and at the fixture backend, then checks its exit status, standard output
// and standard error; the backend is shared by all cases, the home is not.
class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all cases, so the backend and whatever it remembers, such as registered
    // devices, carry over from case to case.
    void initTestCase()
    {
        // Tokens stay valid across the cases, as a real server keeps them: the keyring of the
        // session keeps the device's token from one command to the next.
        QVERIFY(m_backend.start());
        QVERIFY(QFile::exists(textImage));
    }

    // Runs before every case: a fresh home keeps settings written by one case out of the next, and
    // a fresh copy of the environment drops variables an earlier case inserted, such as
    // QT_LOGGING_RULES or another KAVELO_BACKEND_URL.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("KAVELO_BACKEND_URL"), m_backend.baseUrl());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
        QDir(m_home->path()).mkpath(QStringLiteral("runtime"));
        // The runtime folder is made owner-only (0700), as XDG base directory rules expect of
        // XDG_RUNTIME_DIR; the instance socket checked by the reset case lives in it.
        QFile::setPermissions(m_home->filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("runtime")));
    }

    // Each row gives the arguments, the body and HTTP status the backend's assist answer should
    // have, the expected exit code, a prefix that standard output must start with, and the whole
    // of standard error; an empty expected string leaves that stream unchecked. Exit 1 marks a
    // failure reported by the service, 2 a misuse of the command line.
    void commands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("assistAnswer");
        QTest::addColumn<int>("assistStatus");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        // An empty body together with status 200 leaves the backend's assist answer unprogrammed
        // for that row.
        const QByteArray none;
        QTest::addRow("suggest") << QStringList{QStringLiteral("suggest"), textImage}
                                 << FixtureBackend::recorded(QStringLiteral("selection-traceback.json")) << 200 << 0
                                 << QStringLiteral("explain-error\t") << QString();
        QTest::addRow("ask") << QStringList{QStringLiteral("ask"), textImage, QStringLiteral("What does it say?")}
                             << FixtureBackend::completion(QStringLiteral("It says **hello**.")) << 200 << 0
                             << QStringLiteral("It says **hello**.\n") << QString();
        // Status 429 comes with no body: commands() sends "{}" instead, and the command must turn
        // the status alone into the monthly-limit sentence and exit 1.
        QTest::addRow("run, monthly limit reached")
            << QStringList{QStringLiteral("run"), QStringLiteral("summarize-text"), textImage} << none << 429 << 1 << QString()
            << QStringLiteral("You've reached your monthly usage limit. It resets at the start of the next month.\n");
        QTest::addRow("run, empty answer")
            << QStringList{QStringLiteral("run"), QStringLiteral("summarize-text"), textImage}
            << FixtureBackend::completion(QString()) << 200 << 1 << QString()
            << QStringLiteral("The AI service returned an empty response.\n");
        // Only the prefix is compared, so whatever follows "12 of 50" on that line may vary.
        QTest::addRow("usage") << QStringList{QStringLiteral("usage")} << none << 200 << 0
                               << QStringLiteral("12 of 50") << QString();
        // The action name differs from a known one only in case and is expected to be refused as a
        // misuse, exit 2.
        QTest::addRow("unknown action") << QStringList{QStringLiteral("run"), QStringLiteral("Extract-Code"), textImage}
                                        << none << 200 << 2 << QString() << QString();
        QTest::addRow("unreadable image") << QStringList{QStringLiteral("ask"), QStringLiteral("/nonexistent.png"), QStringLiteral("q")}
                                          << none << 200 << 2 << QString() << QString();
        QTest::addRow("missing arguments") << QStringList{QStringLiteral("suggest")} << none << 200 << 2 << QString() << QString();
    }

    void commands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, assistAnswer);
        QFETCH(int, assistStatus);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        // The backend is programmed only when a row sets a body or a status other than 200; for
        // the 429 row this gives answerAssist a status of 429 and a body of "{}".
        if (!assistAnswer.isEmpty() || assistStatus != 200)
            m_backend.answerAssist({assistStatus, assistAnswer.isEmpty() ? QByteArray("{}") : assistAnswer});
        const Result result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        // A prefix match: for "suggest" the first line must begin with "explain-error" and a tab,
        // whatever comes after it.
        if (!out.isEmpty())
            QVERIFY2(result.out.startsWith(out), qPrintable(result.out));
        if (!err.isEmpty())
            QCOMPARE(result.err, err);
        // Rows expecting exit 2 leave err empty, so this is the only check made on their standard
        // error.
        if (exitCode == 2)
            QVERIFY(!result.err.isEmpty()); // a misuse always says why
    }

    // extract-table writes its CSV to standard output and to the clipboard; QTRY_COMPARE polls
    // because the clipboard of this test process learns the new text only after the child has
    // already exited.
    void copiedResultOutlivesTheCommand()
    {
        const QString csv = QStringLiteral("name,amount\nTea,3.50\n");
        m_backend.answerAssistWith(csv);
        const Result result = run({QStringLiteral("run"), QStringLiteral("extract-table"), textImage});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, csv);
        // The command has exited; the text stays pasteable.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), csv);
    }

    // Rules use QT_LOGGING_RULES syntax, where a later rule overrides an earlier one:
    // "kavelo.*=false;kavelo.capture=true" still logs, and "*.debug=false" leaves the warning line
    // untouched.
    void logLinesFollowTheLoggingRules_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("logged");
        QTest::addRow("no rules") << QString() << true;
        QTest::addRow("its category off") << QStringLiteral("kavelo.capture=false") << false;
        QTest::addRow("its warnings off") << QStringLiteral("kavelo.capture.warning=false") << false;
        QTest::addRow("every category off") << QStringLiteral("kavelo.*=false") << false;
        QTest::addRow("all off but its own") << QStringLiteral("kavelo.*=false;kavelo.capture=true") << true;
        QTest::addRow("another category off") << QStringLiteral("kavelo.ocr=false") << true;
        QTest::addRow("debug lines off") << QStringLiteral("*.debug=false") << true;
    }

    void logLinesFollowTheLoggingRules()
    {
        // The line of an unwritable output, in kavelo.capture: the same words whenever it is written.
        QFETCH(QString, rules);
        QFETCH(bool, logged);
        // The folder "absent" is never created, so capture cannot write its file and must exit 1
        // with its message.
        const QString output = m_home->filePath(QStringLiteral("absent/capture.png"));
        // isNull rather than isEmpty: the "no rules" row passes a null string, and the inherited
        // environment is then left as it is.
        if (!rules.isNull())
            m_environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        const Result result = run({QStringLiteral("capture"), QStringLiteral("--output"), output});
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.out.isEmpty());
        if (logged) {
            QVERIFY2(result.err.startsWith(QStringLiteral("Cannot write %1: ").arg(output)), qPrintable(result.err));
            // Exactly one newline means the message was written once and no other line went with
            // it.
            QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
        } else {
            QCOMPARE(result.err, QString());
        }
    }

    void deviceIdIsStableAcrossCommands()
    {
        const Result first = run({QStringLiteral("device-id")});
        // Zero when an earlier case has already registered this device, one when this run
        // registered it; the second run must add none.
        const int registrations = m_backend.registrations();
        QVERIFY(registrations <= 1);
        const Result second = run({QStringLiteral("device-id")});
        QCOMPARE(first.exitCode, 0);
        QVERIFY(!first.out.trimmed().isEmpty());
        QCOMPARE(second.out, first.out);
        QCOMPARE(m_backend.registrations(), registrations); // the token is kept in the keyring between runs
    }

    void backendProblemsAreReported_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("err");
        // One base has nothing listening, which gives the connect error; the other is plain http
        // to a host other than loopback, which must be refused with a message containing "not
        // allowed".
        QTest::addRow("nothing listening") << QStringLiteral("http://127.0.0.1:1") << QStringLiteral("Could not connect to the server.\n");
        QTest::addRow("plain http to another host") << QStringLiteral("http://203.0.113.7:8787") << QStringLiteral("not allowed");
    }

    void backendProblemsAreReported()
    {
        QFETCH(QString, base);
        QFETCH(QString, err);
        // Replaces the backend for this case only; init() rebuilds the environment before the next
        // case.
        m_environment.insert(QStringLiteral("KAVELO_BACKEND_URL"), base);
        const Result result = run({QStringLiteral("ask"), textImage, QStringLiteral("Why?")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(err), qPrintable(result.err));
    }

    void everyCommandAnswersHelp()
    {
        // The commands are read from the overall help, so a command added later is held to the
        // same rule: "kavelo COMMAND --help" (and -h) prints that command's usage and succeeds.
        const Result overview = run({QStringLiteral("--help")});
        QCOMPARE(overview.exitCode, 0);
        // Takes the text after "Commands:\n" up to the first blank line, and the first word of
        // each line is taken as a command, so a line "  ocr IMAGE  Read text" yields "ocr".
        const QString listing = overview.out.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
        QStringList names;
        for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << line.trimmed().section(QLatin1Char(' '), 0, 0);
        names.removeDuplicates();
        // Two known names must be found; otherwise a listing that failed to parse would leave the
        // loop below with nothing to check, and the test would pass.
        QVERIFY2(names.contains(QStringLiteral("ocr")) && names.contains(QStringLiteral("settings")), qPrintable(listing));

        for (const QString &name : std::as_const(names)) {
            for (const QString &flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
                const Result result = run({name, flag});
                const QString what = QStringLiteral("kavelo %1 %2: exit %3, out \"%4\", err \"%5\"")
                                         .arg(name, flag).arg(result.exitCode).arg(result.out, result.err);
                QVERIFY2(result.exitCode == 0, qPrintable(what));
                QVERIFY2(result.out.startsWith(QStringLiteral("usage: kavelo ") + name), qPrintable(what));
                QVERIFY2(result.err.isEmpty(), qPrintable(what));
            }
        }
    }

    void versionIsPrinted()
    {
        const Result result = run({QStringLiteral("--version")});
        QCOMPARE(result.exitCode, 0);
        // KAVELO_VERSION is pasted into the literal at compile time, so the output must match the
        // version this binary was built with.
        QCOMPARE(result.out, QStringLiteral("kavelo " KAVELO_VERSION "\n"));
    }

    // Last: it removes the device token the other cases share.
    void resetRemovesWhatKaveloKeeps()
    {
        // Files kavelo keeps, plus another program's autostart entry, are created under the
        // temporary home, each holding "[General]\n", so the reset has something to remove and
        // something to leave.
        const QString config = m_home->filePath(QStringLiteral("config"));
        const QString cache = m_home->filePath(QStringLiteral("cache"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        const QString settings = config + QStringLiteral("/kavelo/kavelo.ini");
        const QString autostart = config + QStringLiteral("/autostart/kavelo.desktop");
        const QString otherAutostart = config + QStringLiteral("/autostart/other.desktop");
        const QString cached = cache + QStringLiteral("/kavelo/kavelo/qmlcache/x.qmlc");
        for (const QString &path : {settings, autostart, otherAutostart, cached}) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\n");
        }
        // The device token goes into the keyring as the application puts it there.
        QCOMPARE(run({QStringLiteral("device-id")}).exitCode, 0);
        // The keyring is queried with secret-tool under the attributes the application stores the
        // token with; the lambda is true only when the lookup ends within 10 s, succeeds and
        // prints a secret.
        const auto tokenInKeyring = [] {
            QProcess lookup;
            lookup.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                                         QStringLiteral("app.kavelo.Kavelo"), QStringLiteral("user"),
                                                         QStringLiteral("pebvti-ydrpvh-jpgkl")});
            return lookup.waitForFinished(10'000) && lookup.exitCode() == 0 && !lookup.readAllStandardOutput().isEmpty();
        };
        QVERIFY(tokenInKeyring());

        {
            // While Kavelo runs (it listens on its socket) nothing is touched.
            QLocalServer instance;
            // Listening on the instance socket makes kavelo believe another instance is running;
            // the enclosing block closes the socket before the real reset below.
            QVERIFY(instance.listen(m_home->filePath(QStringLiteral("runtime/kavelo.socket"))));
            const Result refused = run({QStringLiteral("--reset")});
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains(QStringLiteral("Kavelo is running")), qPrintable(refused.err));
            QVERIFY(QFile::exists(settings) && QFile::exists(autostart) && tokenInKeyring());
        }

        const Result result = run({QStringLiteral("--reset")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        for (const QString &gone : {settings, autostart, cached})
            QVERIFY2(!QFile::exists(gone), qPrintable(gone));
        // Only kavelo's own autostart entry goes; the neighbouring file must stay.
        QVERIFY(QFile::exists(otherAutostart)); // other programs' entries stay
        QVERIFY(!tokenInKeyring());
        QVERIFY2(result.out.contains(QStringLiteral("Removed the keyring item pebvti-ydrpvh-jpgkl")), qPrintable(result.out));

        // Nothing left: a second reset removes nothing and still succeeds.
        const Result again = run({QStringLiteral("--reset")});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out, QStringLiteral("Kavelo is reset.\n"));
    }

private:
    // QSignalSpy::wait runs an event loop, so the in-process backend can answer while the child
    // runs; waitForFinished would block it. After 60 s the default Result is returned.
    Result run(const QStringList &arguments)
    {
        // The backend answers from this process's event loop: wait without blocking it.
        QProcess process;
        process.setProcessEnvironment(m_environment);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(kaveloProgram, arguments);
        if (!finished.wait(60'000))
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Held for the whole test object, so the registrations and the token state it keeps outlast
    // each case.
    FixtureBackend m_backend;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_environment;
};

// The clipboard checks need a GUI application object, which QTEST_MAIN sets up when Qt GUI is
// linked.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
