// Where save dialogs open: the XDG user folders as user-dirs.dirs names them (here in another
// language, as many users have them), home when the folder is missing.
#include "integrations/defaultSaveFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavelo;

class TestSaveFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
        QDir(m_home.path()).mkpath(QStringLiteral(".config"));
        QFile dirs(m_home.filePath(QStringLiteral(".config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    }

    void folder_data()
    {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("existing"); // the folder created before asking, relative to home
        QTest::addColumn<QString>("expected"); // relative to home; empty for home itself
        QTest::addRow("screenshot") << QStringLiteral("image/png") << QStringLiteral("Bilder") << QStringLiteral("Bilder");
        QTest::addRow("csv") << QStringLiteral("text/csv") << QStringLiteral("Dokumente") << QStringLiteral("Dokumente");
        QTest::addRow("markdown") << QStringLiteral("text/markdown") << QStringLiteral("Dokumente") << QStringLiteral("Dokumente");
        QTest::addRow("no pictures folder") << QStringLiteral("image/png") << QString() << QString();
    }

    void folder()
    {
        QFETCH(QString, mimeType);
        QFETCH(QString, existing);
        QFETCH(QString, expected);
        QDir(m_home.filePath(QStringLiteral("Bilder"))).removeRecursively();
        QDir(m_home.filePath(QStringLiteral("Dokumente"))).removeRecursively();
        if (!existing.isEmpty())
            QVERIFY(QDir(m_home.path()).mkpath(existing));
        QCOMPARE(QDir::cleanPath(defaultSaveFolder(mimeType)),
                 QDir::cleanPath(expected.isEmpty() ? m_home.path() : m_home.filePath(expected)));
    }
};

QTEST_GUILESS_MAIN(TestSaveFolder)
#include "tst_savefolder.moc"
