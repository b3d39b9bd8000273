// Contacts, events and reminders on a desktop without Evolution Data Server: the test runs on a
// bare session bus of its own (no service directories, so nothing can be activated), where every
// store reads as denied and the savers hand a .vcf / .ics file to the desktop's default handler —
// here a stand-in xdg-open that keeps a copy of what it was given.
#include "integrations/CalendarEventSavingError.h"
#include "integrations/CalendarEventSavingService.h"
#include "integrations/ContactSavingError.h"
#include "integrations/ContactSavingService.h"
#include "integrations/PermissionsCheckingService.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace kavelo;

class ContactsWithoutEdsTest : public QObject
{
    Q_OBJECT

private:
    // Holds the bus config and socket, the temporary folder, the handed-over folder and both bin
    // folders, so everything the test creates stays under one removable directory.
    QTemporaryDir m_dir;
    // The dbus-daemon started in initTestCase. It runs for the whole test case and is stopped in
    // cleanupTestCase.
    QProcess m_bus;
    // Folder holding the xdg-open script that useHandler(true) puts first on PATH.
    QString m_handlerBin;
    // An empty folder that useHandler(false) makes the whole PATH, so no launcher can be found.
    QString m_emptyBin;
    // Where the xdg-open script drops its copies. handedOverCount() and takeHandedOver() read it.
    QString m_handedOver;
    // Set as TMPDIR, so leftInTemp() can see the savers' temporary files.
    QString m_tmp;

    static QString readAll(const QString &path)
    {
        QFile file(path);
        // An unreadable or missing file yields an empty string.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Without QDir::Hidden, the script's dot-prefixed copy in progress is not listed, so the count
    // rises only once a copy has been renamed into place whole.
    qsizetype handedOverCount() const { return QDir(m_handedOver).entryList(QDir::Files).size(); }

    // What the stand-in handler received since the last call (file contents), oldest first.
    QStringList takeHandedOver()
    {
        QStringList contents;
        const QDir dir(m_handedOver);
        // Names start with the script's nanosecond timestamp, so sorting by name gives the order
        // of hand-over as long as the timestamps have the same number of digits.
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            contents << readAll(dir.filePath(name));
            // Each file is removed after reading, so the next wait with handedOverCount() sees
            // only new hand-overs.
            QFile::remove(dir.filePath(name));
        }
        return contents;
    }

    QStringList leftInTemp(const QString &pattern) const
    {
        // Lists files left in TMPDIR whose names match the wildcard pattern.
        return QDir(m_tmp).entryList({pattern}, QDir::Files);
    }

    // With a handler, the script's folder comes first and /usr/bin:/bin follow, so the script
    // itself can still find sh, sed, date, cp and mv.
    void useHandler(bool present)
    {
        // No PATH entry with a launcher means Qt finds nothing to hand the file to.
        qputenv("PATH", present ? (m_handlerBin + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit()
                                : m_emptyBin.toLocal8Bit());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A fixed zone makes local times convert predictably. In early March Berlin is UTC+1, so
        // 14:05:30 local becomes 13:05:30Z. tzset() makes the C library read TZ again.
        qputenv("TZ", "Europe/Berlin");
        tzset();

        // A session bus that knows no services at all. Must be in place before anything in this
        // process connects to D-Bus: both Qt and GLib bind the session bus once.
        const QString config = m_dir.filePath(QStringLiteral("bare-bus.conf"));
        const QString socket = m_dir.filePath(QStringLiteral("bus"));
        QFile configFile(config);
        QVERIFY(configFile.open(QIODevice::WriteOnly));
        // The config names no service directories, so the daemon can activate nothing. The open
        // policy lets every call through, so a failure comes from the missing services, not from
        // policy.
        configFile.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:path="
                         + socket.toLocal8Bit() + "</listen>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        configFile.close();
        // The daemon's error output goes straight to the test's own stderr.
        m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // --nofork keeps the daemon itself as m_bus's child, so terminate() in cleanupTestCase
        // reaches it.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile")});
        QVERIFY(m_bus.waitForStarted(5000));
        // A started process is not yet listening, so this waits up to 5 s for the socket file to
        // appear.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 5000);
        qputenv("DBUS_SESSION_BUS_ADDRESS", (QStringLiteral("unix:path=") + socket).toLocal8Bit());

        // Temporary files of the hand-off go to a folder of the test's own.
        m_tmp = m_dir.filePath(QStringLiteral("tmp"));
        m_handedOver = m_dir.filePath(QStringLiteral("handed-over"));
        m_handlerBin = m_dir.filePath(QStringLiteral("bin"));
        m_emptyBin = m_dir.filePath(QStringLiteral("empty-bin"));
        for (const QString &path : {m_tmp, m_handedOver, m_handlerBin, m_emptyBin})
            QVERIFY(QDir().mkpath(path));
        // Qt's temporary path on Unix follows TMPDIR, so the savers' temporary files land in
        // m_tmp.
        qputenv("TMPDIR", m_tmp.toLocal8Bit());

        const QString handler = m_handlerBin + QStringLiteral("/xdg-open");
        QFile script(handler);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "# Stand-in for the desktop's default handler: keeps a copy of the document. The\n"
                     "# copy appears whole (written hidden beside it, then renamed), never half-written.\n"
                     "f=$(printf '%s' \"$1\" | sed 's|^file://||')\n"
                     "name=\"$(date +%s%N)-$(basename \"$f\")\"\n"
                     "cd \"" + m_handedOver.toLocal8Bit() + "\" && cp \"$f\" \".$name\" && mv \".$name\" \"$name\"\n");
        script.close();
        // Owner read, write and execute. Without the execute bit, the script would not count as a
        // launcher on PATH.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void cleanupTestCase()
    {
        // Sends SIGTERM and gives the daemon up to 5 s to exit.
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    void storesReadAsDenied()
    {
        // On this bus nothing can be activated, so each of the three permissions must read denied
        // both before and after asking.
        PermissionsCheckingService permissions;
        for (SystemPermission permission :
             {SystemPermission::contacts, SystemPermission::calendars, SystemPermission::reminders}) {
            QCOMPARE(permissions.status(permission), PermissionStatus::denied);
            // Asking changes nothing and is not an error: there is nothing to start.
            const auto request = test::runTask(permissions.requestAccess(permission));
            QVERIFY(request.finished);
            QVERIFY(!request.error);
            QCOMPARE(permissions.status(permission), PermissionStatus::denied);
        }
    }

    // First, while no handler exists: Qt does not remember a failed search, but would remember a
    // found launcher.
    void withoutHandlerEachSaverReportsDenied()
    {
        // PATH holds only the empty folder from here on in this test function.
        useHandler(false);
        const auto permissions = std::make_shared<PermissionsCheckingService>();
        ContactSavingService contacts(permissions);
        CalendarEventSavingService calendar(permissions);
        // One event feeds both addEvent and addReminder: a 15-minute span on a fixed day.
        const ExtractedCalendarEvent event{
            QStringLiteral("Standup"), QDateTime(QDate(2025, 3, 7), QTime(9, 0), Qt::LocalTime),
            QDateTime(QDate(2025, 3, 7), QTime(9, 15), Qt::LocalTime), QString(), QString()};

        // With the store denied and no launcher, the contact saver reports the permission message.
        const auto contact = test::runTask(contacts.addContact(
            ExtractedContact{QStringLiteral("Ada"), QStringLiteral("Lovelace"), {}, {}, {}, {}}));
        QVERIFY(contact.errorAs<ContactSavingError>());
        QCOMPARE(contact.errorAs<ContactSavingError>()->description(),
                 QStringLiteral("Kavelo needs permission to add contacts. Allow access in your "
                                "desktop settings."));

        const auto eventOutcome = test::runTask(calendar.addEvent(event));
        QVERIFY(eventOutcome.errorAs<CalendarEventSavingError>());
        // The event and the reminder report different cases, although both come from the same
        // saver.
        QCOMPARE(eventOutcome.errorAs<CalendarEventSavingError>()->errorCase(),
                 CalendarEventSavingError::Case::calendarAccessDenied);

        const auto reminder = test::runTask(calendar.addReminder(event));
        QVERIFY(reminder.errorAs<CalendarEventSavingError>());
        QCOMPARE(reminder.errorAs<CalendarEventSavingError>()->errorCase(),
                 CalendarEventSavingError::Case::remindersAccessDenied);

        // Nothing was handed over, and no orphaned temporary file stays behind.
        QVERIFY(leftInTemp(QStringLiteral("kavelo-*")).isEmpty());
    }

    void contactIsHandedOverAsVCard()
    {
        useHandler(true);
        ContactSavingService saver(std::make_shared<PermissionsCheckingService>());
        // An empty first e-mail and a trailing empty phone check that empty entries are also
        // dropped from the vCard.
        const auto outcome = test::runTask(saver.addContact(ExtractedContact{
            QStringLiteral("Grace"), QStringLiteral("Hopper"), QStringLiteral("US Navy"),
            QStringLiteral("Rear Admiral"),
            {QString(), QStringLiteral("grace@example.com")}, {QStringLiteral("555-0199"), QString()}}));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);
        // After a successful hand-off, exactly one temporary .vcf stays in TMPDIR, unlike the
        // denied case where none stays.
        QCOMPARE(leftInTemp(QStringLiteral("kavelo-contact-*.vcf")).size(), 1);

        // The script runs apart from the test, so this polls up to 10 s for its copy.
        QTRY_VERIFY_WITH_TIMEOUT(handedOverCount() > 0, 10000);
        const QStringList handed = takeHandedOver();
        QCOMPARE(handed.size(), 1);
        // vCard lines end in CRLF. SkipEmptyParts drops the empty piece after the last line break.
        const QStringList lines = handed.first().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY(lines.contains(QStringLiteral("BEGIN:VCARD")));
        // N holds family name, then given name, then three empty components.
        QVERIFY(lines.contains(QStringLiteral("N:Hopper;Grace;;;")));
        QVERIFY(lines.contains(QStringLiteral("FN:Grace Hopper")));
        QVERIFY(lines.contains(QStringLiteral("ORG:US Navy")));
        QVERIFY(lines.contains(QStringLiteral("TITLE:Rear Admiral")));
        // filter() matches substrings, so exactly one line may mention EMAIL: the empty address
        // produced no line.
        QCOMPARE(lines.filter(QStringLiteral("EMAIL")),
                 QStringList{QStringLiteral("EMAIL;TYPE=WORK:grace@example.com")});
        QCOMPARE(lines.filter(QStringLiteral("TEL")), QStringList{QStringLiteral("TEL;TYPE=PREF:555-0199")});
    }

    void eventAndReminderAreHandedOverAsICalendar()
    {
        useHandler(true);
        // 14:05:30 to 15:00 Berlin time, with an empty location and a description set.
        const ExtractedCalendarEvent event{
            QStringLiteral("Launch"), QDateTime(QDate(2025, 3, 7), QTime(14, 5, 30), Qt::LocalTime),
            QDateTime(QDate(2025, 3, 7), QTime(15, 0), Qt::LocalTime), QString(),
            QStringLiteral("Bring badges")};
        CalendarEventSavingService saver(std::make_shared<PermissionsCheckingService>());

        QVERIFY(!test::runTask(saver.addEvent(event)).error);
        QTRY_VERIFY_WITH_TIMEOUT(handedOverCount() > 0, 10000);
        QStringList handed = takeHandedOver();
        QStringList lines = handed.first().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY(lines.contains(QStringLiteral("BEGIN:VEVENT")));
        QVERIFY(lines.contains(QStringLiteral("SUMMARY:Launch")));
        // The event keeps seconds: 14:05:30 CET becomes 13:05:30Z.
        QVERIFY(lines.contains(QStringLiteral("DTSTART:20250307T130530Z")));
        QVERIFY(lines.contains(QStringLiteral("DTEND:20250307T140000Z")));
        QVERIFY(lines.contains(QStringLiteral("DESCRIPTION:Bring badges")));
        // An empty location writes no LOCATION line at all.
        QVERIFY(lines.filter(QStringLiteral("LOCATION")).isEmpty());

        QVERIFY(!test::runTask(saver.addReminder(event)).error);
        // takeHandedOver() emptied the folder, so this waits for the reminder's file only.
        QTRY_VERIFY_WITH_TIMEOUT(handedOverCount() > 0, 10000);
        handed = takeHandedOver();
        lines = handed.first().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY(lines.contains(QStringLiteral("BEGIN:VTODO")));
        // Seconds are dropped for the due time: 14:05:30 local gives 13:05:00Z.
        QVERIFY(lines.contains(QStringLiteral("DUE:20250307T130500Z"))); // 14:05 in Berlin
        // The reminder is a VTODO with a due time only, neither start nor end.
        QVERIFY(lines.filter(QStringLiteral("DTEND")).isEmpty());
        QVERIFY(lines.filter(QStringLiteral("DTSTART")).isEmpty());
    }

    void invertedEventIsNotHandedOver()
    {
        useHandler(true);
        CalendarEventSavingService saver(std::make_shared<PermissionsCheckingService>());
        // The end at 14:00 lies before the start at 15:00.
        const auto outcome = test::runTask(saver.addEvent(ExtractedCalendarEvent{
            QStringLiteral("Backwards"), QDateTime(QDate(2025, 3, 7), QTime(15, 0), Qt::LocalTime),
            QDateTime(QDate(2025, 3, 7), QTime(14, 0), Qt::LocalTime), QString(), QString()}));
        QVERIFY(outcome.error);
        // A hand-over would arrive apart from the test, so waiting 300 ms gives one time to show
        // up. Earlier tests left the folder empty through takeHandedOver().
        QTest::qWait(300);
        QCOMPARE(handedOverCount(), 0);
    }
};

QTEST_MAIN(ContactsWithoutEdsTest)
#include "tst_contacts_withouteds.moc"
