// The screenshot and text savers with a scripted save dialog and real files: proposed names and
// types, cancelling, atomic replacement, and what a read-only folder or a full disk leave behind.
#include "ScriptedSaveFileDialog.h"

#include "integrations/FileWritingError.h"
#include "integrations/ScreenshotSavingError.h"
#include "integrations/ScreenshotSavingService.h"
#include "integrations/TextSavingService.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <unistd.h>

using namespace kavelo;

namespace {

// A missing or unreadable file gives an empty array, so a comparison fails instead of the helper
// throwing.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Succeeds only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage sampleImage()
{
    // ARGB32 with one half-transparent pixel at (3, 4), so the PNG round trip must keep alpha, not
    // just colour.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(qRgb(20, 120, 220));
    image.setPixel(3, 4, qRgba(255, 0, 0, 90));
    return image;
}

// A tmpfs mounted for one test (root only: CI and this machine run as root, where permission bits
// cannot make a folder read-only or small).
class TmpfsMount
{
public:
    // Mounts only when running as root and only if mount exits with 0. Otherwise mounted() stays
    // false and callers skip.
    TmpfsMount(const QString &path, const QString &options)
        : m_path(path)
    {
        m_mounted = ::geteuid() == 0
                    && QProcess::execute(QStringLiteral("mount"),
                                         {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                          QStringLiteral("-o"), options, QStringLiteral("tmpfs"),
                                          path})
                           == 0;
    }
    ~TmpfsMount()
    {
        // Unmounts only what this object mounted, so the folder is an ordinary one again before
        // its temporary directory is removed.
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_path});
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace

class FileSavingTest : public QObject
{
    Q_OBJECT

private:
    // Kept optional so init() can emplace a fresh QTemporaryDir for each test function. Emplacing
    // destroys the previous one first, which removes its folder.
    std::optional<QTemporaryDir> m_temporaryDir;
    // Shared with every saver a test creates. Tests set answer before saving and then read the
    // names and types it recorded.
    std::shared_ptr<test::ScriptedSaveFileDialog> m_dialog;

    // Valid only after init() has emplaced the directory.
    QTemporaryDir &dir() { return *m_temporaryDir; }

private Q_SLOTS:
    void init()
    {
        m_temporaryDir.emplace(); // a fresh folder per test function
        QVERIFY(dir().isValid());
        m_dialog = std::make_shared<test::ScriptedSaveFileDialog>();
    }

    void screenshotProposesTimestampedPng()
    {
        const QDateTime moment(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::LocalTime);
        // The injected clock fixes the proposed name: 14:05:09 on 2025-03-07 gives "Screenshot
        // 2025-03-07 at 14.05.09.png".
        ScreenshotSavingService saver(m_dialog, [moment] { return moment; });
        const QString path = dir().filePath(QStringLiteral("shot.png"));
        m_dialog->answer = path;

        saver.saveScreenshot(sampleImage());

        QCOMPARE(m_dialog->proposedNames, QStringList{QStringLiteral("Screenshot 2025-03-07 at 14.05.09.png")});
        QCOMPARE(m_dialog->mimeTypeNames, QStringList{QStringLiteral("image/png")});
        const QByteArray png = contents(path);
        // Checks the PNG signature, then decodes the file and compares pixels after converting
        // back to ARGB32.
        QVERIFY(png.startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(png, "png").convertToFormat(QImage::Format_ARGB32), sampleImage());
    }

    void proposedNameUsesA24HourClock()
    {
        // 23:59:58 must stay as hour 23, with no AM/PM form.
        QCOMPARE(ScreenshotSavingService::proposedFileName(
                     QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58), Qt::LocalTime)),
                 QStringLiteral("Screenshot 2024-12-31 at 23.59.58.png"));
    }

    void unencodableImageFails()
    {
        ScreenshotSavingService saver(m_dialog);
        const QString path = dir().filePath(QStringLiteral("empty.png"));
        m_dialog->answer = path;
        try {
            // A null QImage cannot be encoded as PNG. The saver must throw convertingFailed and,
            // as checked below, create no file at the chosen path.
            saver.saveScreenshot(QImage());
            QFAIL("no error");
        } catch (const ScreenshotSavingError &error) {
            QCOMPARE(error.errorCase(), ScreenshotSavingError::Case::convertingFailed);
            QCOMPARE(error.description(), QStringLiteral("Failed to convert screenshot as PNG."));
        }
        QVERIFY(!QFile::exists(path));
    }

    void textOffersTheExtensionsType_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mimeType");
        // The offered type follows the extension. An unknown extension or none at all falls back
        // to text/plain.
        QTest::addRow("markdown result") << QStringLiteral("Extract code.md") << QStringLiteral("text/markdown");
        QTest::addRow("csv result") << QStringLiteral("Extract table.csv") << QStringLiteral("text/csv");
        QTest::addRow("ask answer") << QStringLiteral("Answer.md") << QStringLiteral("text/markdown");
        QTest::addRow("unknown extension") << QStringLiteral("notes.kvlunknown") << QStringLiteral("text/plain");
        QTest::addRow("no extension") << QStringLiteral("README") << QStringLiteral("text/plain");
    }

    void textOffersTheExtensionsType()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, mimeType);
        TextSavingService saver(m_dialog);
        const QString path = dir().filePath(fileName);
        m_dialog->answer = path;
        // Non-ASCII text shows that the file receives exactly the UTF-8 bytes.
        const QString text = QStringLiteral("a,b\n\"Grüße\",✓\n");

        saver.saveText(text, fileName);

        QCOMPARE(m_dialog->proposedNames, QStringList{fileName});
        QCOMPARE(m_dialog->mimeTypeNames, QStringList{mimeType});
        QCOMPARE(contents(path), text.toUtf8());
    }

    void cancellingWritesNothing()
    {
        // nullopt is a cancelled dialog. The empty string further down is a dialog that returns no
        // path. Neither may write anything.
        m_dialog->answer = std::nullopt;
        ScreenshotSavingService(m_dialog).saveScreenshot(sampleImage());
        TextSavingService(m_dialog).saveText(QStringLiteral("text"), QStringLiteral("Answer.md"));
        m_dialog->answer = QString(); // a dialog that returns no destination
        TextSavingService(m_dialog).saveText(QStringLiteral("text"), QStringLiteral("Answer.md"));
        // All three saves still asked the dialog with a proposed name before writing nothing.
        QCOMPARE(m_dialog->proposedNames.size(), 3);
        QVERIFY(QDir(dir().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void replacesAnExistingFile()
    {
        const QString path = dir().filePath(QStringLiteral("Answer.md"));
        // 10000 bytes replaced by "short": the file must not keep a tail of the old content, and
        // no temporary file may stay beside it.
        QVERIFY(writeFile(path, QByteArray(10000, 'x')));
        m_dialog->answer = path;
        TextSavingService(m_dialog).saveText(QStringLiteral("short"), QStringLiteral("Answer.md"));
        QCOMPARE(contents(path), QByteArray("short"));
        QCOMPARE(QDir(dir().path()).entryList(QDir::Files), QStringList{QStringLiteral("Answer.md")});
    }

    void readOnlyFolderLeavesFileUntouched()
    {
        const QString folder = dir().filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/Answer.md");
        QVERIFY(writeFile(path, "old answer"));
        // Declared outside the root branch so the mount lasts until the function returns.
        std::optional<TmpfsMount> mount;
        if (::geteuid() == 0) {
            // Root writes through permission bits: make the folder a read-only mount holding the
            // same file instead.
            const QString staged = dir().filePath(QStringLiteral("old"));
            // Mounting hides the folder's contents, so the file moves out and is copied into the
            // tmpfs before it is remounted read-only.
            QVERIFY(QFile::rename(path, staged));
            mount.emplace(folder, QStringLiteral("size=64k,mode=0755"));
            if (!mount->mounted())
                QSKIP("cannot mount a tmpfs here");
            QVERIFY(QFile::copy(staged, path));
            QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                                       {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder}),
                     0);
        } else {
            // Without root, removing the folder's write permission is enough. It is restored at
            // the end so the temporary directory can be removed.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }

        m_dialog->answer = path;
        // Both savers must fail the same way on the same path: 0 is the text saver, 1 the
        // screenshot saver.
        for (int saver = 0; saver < 2; ++saver) {
            try {
                if (saver == 0)
                    TextSavingService(m_dialog).saveText(QStringLiteral("new answer"), QStringLiteral("Answer.md"));
                else
                    ScreenshotSavingService(m_dialog).saveScreenshot(sampleImage());
                QFAIL("no error");
            } catch (const FileWritingError &error) {
                QCOMPARE(error.path(), path);
                QVERIFY2(error.description().startsWith(QStringLiteral("The file \u201c") + path
                                                        + QStringLiteral("\u201d could not be saved: ")),
                         qPrintable(error.description()));
            }
        }
        // After both failures the old content is intact and no temporary file is left in the
        // folder.
        QCOMPARE(contents(path), QByteArray("old answer"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Answer.md")});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void fullDiskLeavesFileUntouched()
    {
        if (::geteuid() != 0)
            QSKIP("a small disk needs a tmpfs mount, which needs root");
        const QString folder = dir().filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(folder));
        // A 64k tmpfs, that is 65536 bytes, holding the small existing file.
        TmpfsMount mount(folder, QStringLiteral("size=64k"));
        if (!mount.mounted())
            QSKIP("cannot mount a tmpfs here");
        const QString path = folder + QStringLiteral("/Extract table.csv");
        QVERIFY(writeFile(path, "a,b\n1,2\n"));

        m_dialog->answer = path;
        // 'y' is one UTF-8 byte, so the text is 204800 bytes, more than three times the mount's
        // size.
        const QString big(200 * 1024, QLatin1Char('y'));
        try {
            TextSavingService(m_dialog).saveText(big, QStringLiteral("Extract table.csv"));
            QFAIL("no error");
        } catch (const FileWritingError &error) {
            // The description carries the system's text for a full device.
            QVERIFY2(error.description().contains(QStringLiteral("No space left on device")),
                     qPrintable(error.description()));
        }
        // The original 8-byte file survives, and nothing else is left in the folder.
        QCOMPARE(contents(path), QByteArray("a,b\n1,2\n"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Extract table.csv")});
    }
};

QTEST_MAIN(FileSavingTest)
#include "tst_filesaving.moc"
