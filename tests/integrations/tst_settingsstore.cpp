/*
 * Checks the preferences store's three settings against an INI file in a temporary directory that
 * is new for each test function. Each test either writes the file by hand and reads it through a
 * new SettingsStorageService, or writes through the service and reads the raw bytes back. Together
 * the tests pin down several rules: the on-disk key names and their string values; the fallbacks
 * for text the store does not recognise (image for the copy option, no step, false for
 * completion); that reading creates no file; that writes reach disk at once and other instances
 * see them; and that keys the store does not parse survive a write.
 */
#include "integrations/SettingsStorageService.h"
#include "integrations/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavelo;

// The preferences store over a temporary INI file, written both through the service and by hand
// (as another process or an older version would leave it).
class SettingsStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void freshInstallationDefaults();
    void autoCopyOptionFromFile_data();
    void autoCopyOptionFromFile();
    void onboardingStepFromFile_data();
    void onboardingStepFromFile();
    void onboardingCompletedFromFile_data();
    void onboardingCompletedFromFile();
    void writesUseTheKeysAndRawValues();
    void valuesRoundTripAcrossInstances();
    void unknownValuesAreNotLost();
    void rawValues();

private:
    // Each call opens a new store on the same path, so two calls give two independent instances;
    // the round-trip test relies on this to show one instance seeing another's writes.
    SettingsStorageService store() const { return SettingsStorageService(openUserDefaults(m_path)); }
    void writeFile(const QByteArray &contents) const;
    QByteArray readFile() const;

    // init replaces this for every test function, so each test starts with no preferences file;
    // replacing the unique_ptr destroys the previous QTemporaryDir, which removes its directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void SettingsStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The file is only named here, not created, so freshInstallationDefaults can check that
    // reading leaves it absent.
    m_path = m_dir->filePath(QStringLiteral("kavelo.conf"));
}

void SettingsStoreTest::writeFile(const QByteArray &contents) const
{
    QFile file(m_path);
    // Truncate drops any earlier contents. A failed QVERIFY returns only from this helper: the
    // failure is recorded, but the calling test keeps running.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

QByteArray SettingsStoreTest::readFile() const
{
    QFile file(m_path);
    // An absent or unreadable file gives an empty array, and the contains checks then fail and
    // print the empty contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SettingsStoreTest::freshInstallationDefaults()
{
    const SettingsStorageService settings = store();
    QCOMPARE(settings.isOnboardingCompleted(), false);
    QCOMPARE(settings.captureAutoCopyOption(), CaptureAutoCopyOption::image);
    QCOMPARE(settings.onboardingStep(), std::optional<OnboardingStep>());
    QVERIFY(!QFile::exists(m_path)); // reading creates nothing
}

void SettingsStoreTest::autoCopyOptionFromFile_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<CaptureAutoCopyOption>("expected");

    QTest::newRow("nothing") << QByteArray("capture-auto-copy-option=nothing") << CaptureAutoCopyOption::nothing;
    QTest::newRow("image") << QByteArray("capture-auto-copy-option=image") << CaptureAutoCopyOption::image;
    QTest::newRow("text") << QByteArray("capture-auto-copy-option=text") << CaptureAutoCopyOption::text;
    // The "TEXT" row gives image, so uppercase is not matched; a case-insensitive match would give
    // text. "Image" gives image either way, because image is also the fallback.
    QTest::newRow("other case") << QByteArray("capture-auto-copy-option=Image") << CaptureAutoCopyOption::image;
    QTest::newRow("other case text") << QByteArray("capture-auto-copy-option=TEXT") << CaptureAutoCopyOption::image;
    QTest::newRow("unknown") << QByteArray("capture-auto-copy-option=clipboard") << CaptureAutoCopyOption::image;
    QTest::newRow("empty") << QByteArray("capture-auto-copy-option=") << CaptureAutoCopyOption::image;
    // A numeric enum value, a comma list (which QSettings reads as a string list) and an
    // @ByteArray value all fall back to image instead of being converted.
    QTest::newRow("enum number") << QByteArray("capture-auto-copy-option=0") << CaptureAutoCopyOption::image;
    QTest::newRow("list") << QByteArray("capture-auto-copy-option=text, image") << CaptureAutoCopyOption::image;
    QTest::newRow("binary") << QByteArray("capture-auto-copy-option=@ByteArray(text)") << CaptureAutoCopyOption::image;
}

void SettingsStoreTest::autoCopyOptionFromFile()
{
    QFETCH(QByteArray, line);
    QFETCH(CaptureAutoCopyOption, expected);
    // Each row writes a one-line [General] section, which is where QSettings keeps keys outside
    // any group, so the store finds the key at the top level.
    writeFile("[General]\n" + line + "\n");
    QCOMPARE(store().captureAutoCopyOption(), expected);
}

void SettingsStoreTest::onboardingStepFromFile_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<OnboardingStep>>("expected");

    QTest::newRow("welcome") << QByteArray("welcome") << std::optional(OnboardingStep::welcome);
    QTest::newRow("shortcut") << QByteArray("shortcut") << std::optional(OnboardingStep::shortcut);
    QTest::newRow("screenRecording") << QByteArray("screenRecording") << std::optional(OnboardingStep::screenRecording);
    QTest::newRow("tryCapture") << QByteArray("tryCapture") << std::optional(OnboardingStep::tryCapture);
    QTest::newRow("finish") << QByteArray("finish") << std::optional(OnboardingStep::finish);
    // A step name must match its raw value exactly, so the hyphenated form, a capitalised name and
    // an empty value all read as no step rather than welcome.
    QTest::newRow("hyphenated") << QByteArray("screen-recording") << std::optional<OnboardingStep>();
    QTest::newRow("other case") << QByteArray("Welcome") << std::optional<OnboardingStep>();
    QTest::newRow("empty") << QByteArray() << std::optional<OnboardingStep>();
}

void SettingsStoreTest::onboardingStepFromFile()
{
    QFETCH(QByteArray, value);
    QFETCH(std::optional<OnboardingStep>, expected);
    writeFile("[General]\nonboarding-step=" + value + "\n");
    QCOMPARE(store().onboardingStep(), expected);
}

void SettingsStoreTest::onboardingCompletedFromFile_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    // Unparseable text and an empty value both read as false, the same as an absent key.
    QTest::newRow("garbage") << QByteArray("maybe") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void SettingsStoreTest::onboardingCompletedFromFile()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, expected);
    writeFile("[General]\nis-onboarding-completed=" + value + "\n");
    QCOMPARE(store().isOnboardingCompleted(), expected);
}

void SettingsStoreTest::writesUseTheKeysAndRawValues()
{
    SettingsStorageService settings = store();
    settings.setOnboardingCompleted(true);
    settings.setCaptureAutoCopyOption(CaptureAutoCopyOption::text);
    settings.setOnboardingStep(OnboardingStep::screenRecording);

    // Written to disk at once, as stable strings under the agreed keys.
    const QByteArray contents = readFile();
    // The match runs through the newline, so the stored value must be exactly the raw string and
    // not merely start with it.
    QVERIFY2(contents.contains("is-onboarding-completed=true\n"), contents.constData());
    QVERIFY2(contents.contains("capture-auto-copy-option=text\n"), contents.constData());
    QVERIFY2(contents.contains("onboarding-step=screenRecording\n"), contents.constData());
}

void SettingsStoreTest::valuesRoundTripAcrossInstances()
{
    SettingsStorageService writer = store();
    // The reader is opened before any write, so every value it returns comes from writes made
    // after it opened the file.
    const SettingsStorageService reader = store();
    for (CaptureAutoCopyOption option : allCaptureAutoCopyOptions()) {
        writer.setCaptureAutoCopyOption(option);
        QCOMPARE(reader.captureAutoCopyOption(), option);
    }
    for (OnboardingStep step : allOnboardingSteps()) {
        writer.setOnboardingStep(step);
        QCOMPARE(reader.onboardingStep(), std::optional(step));
    }
    writer.setOnboardingCompleted(true);
    QVERIFY(reader.isOnboardingCompleted());
    writer.setOnboardingCompleted(false);
    QVERIFY(!reader.isOnboardingCompleted());

    // A change made behind the store's back (another process) is seen by an existing instance.
    QTest::qWait(1100); // file systems with one-second modification times
    // This overwrites the whole file with only the copy option, which drops the keys the writer
    // set above.
    writeFile("[General]\ncapture-auto-copy-option=nothing\n");
    // The loop above left the option at text, and the default is image, so reading nothing shows
    // the reader picked up the outside write.
    QCOMPARE(reader.captureAutoCopyOption(), CaptureAutoCopyOption::nothing);
}

void SettingsStoreTest::unknownValuesAreNotLost()
{
    // The file holds a copy option in the wrong case, a step name the store does not know and a
    // key it never reads; each must survive the write below unchanged.
    writeFile("[General]\ncapture-auto-copy-option=Image\nonboarding-step=somewhere\nlinear-default-team=@ByteArray({})\n");
    SettingsStorageService settings = store();
    QCOMPARE(settings.captureAutoCopyOption(), CaptureAutoCopyOption::image);
    QCOMPARE(settings.onboardingStep(), std::optional<OnboardingStep>());
    // Reading a value it does not understand rewrites nothing; writing one key keeps the others.
    settings.setOnboardingCompleted(true);
    const QByteArray contents = readFile();
    QVERIFY2(contents.contains("capture-auto-copy-option=Image"), contents.constData());
    QVERIFY2(contents.contains("onboarding-step=somewhere"), contents.constData());
    QVERIFY2(contents.contains("linear-default-team=@ByteArray({})"), contents.constData());
}

void SettingsStoreTest::rawValues()
{
    // This also fixes the order of the options, which the round-trip loop walks through.
    QCOMPARE(allCaptureAutoCopyOptions(), (QList<CaptureAutoCopyOption>{CaptureAutoCopyOption::nothing,
                                                                        CaptureAutoCopyOption::image,
                                                                        CaptureAutoCopyOption::text}));
    QStringList raw;
    for (OnboardingStep step : allOnboardingSteps())
        raw << rawValue(step);
    // These camel-case strings are what the onboarding-step key holds, and onboardingStepFromFile
    // accepts exactly these spellings.
    QCOMPARE(raw, (QStringList{QStringLiteral("welcome"), QStringLiteral("shortcut"),
                               QStringLiteral("screenRecording"), QStringLiteral("tryCapture"),
                               QStringLiteral("finish")}));
}

// QTEST_GUILESS_MAIN creates a non-GUI application, because nothing here needs a window or a
// platform plugin.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
