// Saves events and reminders into a real Evolution Data Server (activated on the test's private
// session bus) and reads them back through libecal.
#include "EdsReader.h"

#include "integrations/CalendarEventSavingService.h"
#include "integrations/PermissionsCheckingService.h"
#include "platform/eds/EdsError.h"
#include "support/TaskRunner.h"

#include <QTest>
#include <QUuid>

#include <ctime>

using namespace kavelo;

// Each test makes its title unique with a UUID, so rows and reruns against the same server never
// match each other's records, and finds the saved item by that title.
class CalendarEdsTest : public QObject
{
    Q_OBJECT

private:
    static std::optional<test::StoredComponent> stored(bool tasks, const QString &summary)
    {
        // Searches every component of the chosen source and returns the first whose summary
        // matches exactly.
        for (const test::StoredComponent &component : test::storedComponents(tasks)) {
            if (component.summary == summary)
                return component;
        }
        return std::nullopt;
    }

    static QString uniqueTitle(const QString &stem)
    {
        // Id128 gives 32 hex digits with no braces or dashes.
        return stem + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::Id128);
    }

    static QDateTime local(int hour, int minute, int second)
    {
        // A fixed date in local time, read in the zone set in initTestCase: on 2025-03-07 Berlin
        // is UTC+1, so 14:05:30 local is 13:05:30 UTC.
        return QDateTime(QDate(2025, 3, 7), QTime(hour, minute, second), Qt::LocalTime);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "run under scripts/with-test-env: EDS must live on a private bus");
        // A zone away from UTC, so that a local/UTC mix-up shows as a shifted hour.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library read the new TZ; it has to run before any local() value is
        // converted.
        tzset();
    }

    void savesEvent_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("notes");

        QTest::addRow("location and notes") << QStringLiteral("Room 4, Hall B")
                                            << QStringLiteral("Bring the slides;\nand coffee");
        // Empty strings must be stored as absent properties, which the reader reports as nullopt.
        QTest::addRow("empty location and notes are left unset") << QString() << QString();
        QTest::addRow("only notes") << QString() << QStringLiteral("Agenda attached");
    }

    void savesEvent()
    {
        QFETCH(QString, location);
        QFETCH(QString, notes);

        const QString title = uniqueTitle(QStringLiteral("Design review"));
        // The fields are given in the order title, start, end, location, notes.
        const ExtractedCalendarEvent event{title, local(14, 5, 30), local(15, 35, 0), location, notes};
        CalendarEventSavingService saver(std::make_shared<PermissionsCheckingService>());
        const auto outcome = test::runTask(saver.addEvent(event));
        // finished has to hold before the error check means anything.
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);

        const auto saved = stored(false, title);
        QVERIFY(saved);
        QCOMPARE(saved->kind, QStringLiteral("VEVENT"));
        // Compared in UTC because the reader returns UTC, so a local/UTC mix-up shows as a
        // one-hour shift.
        QCOMPARE(saved->start, event.startDate.toUTC());
        QCOMPARE(saved->end, event.endDate.toUTC());
        QCOMPARE(saved->location, location.isEmpty() ? std::nullopt : std::optional(location));
        QCOMPARE(saved->description, notes.isEmpty() ? std::nullopt : std::optional(notes));
        QVERIFY(!stored(true, title)); // not in the task list
    }

    void savesReminderDueToTheMinute()
    {
        const QString title = uniqueTitle(QStringLiteral("Call the bank"));
        const ExtractedCalendarEvent event{title, local(14, 5, 30), local(16, 0, 0),
                                           QStringLiteral("Branch office"),
                                           QStringLiteral("Ask about the fee")};
        CalendarEventSavingService saver(std::make_shared<PermissionsCheckingService>());
        const auto outcome = test::runTask(saver.addReminder(event));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);

        const auto saved = stored(true, title);
        QVERIFY(saved);
        QCOMPARE(saved->kind, QStringLiteral("VTODO"));
        QVERIFY(saved->due);
        // The seconds are dropped, so 14:05:30 is due at 14:05:00 local.
        QCOMPARE(saved->due->toLocalTime(), local(14, 5, 0));
        // A reminder keeps only the due time and the notes: the end date and the location of the
        // input are not stored.
        QVERIFY(!saved->end);
        QVERIFY(!saved->start);
        QVERIFY(!saved->location);
        QCOMPARE(saved->description, std::optional(QStringLiteral("Ask about the fee")));
        QVERIFY(!stored(false, title)); // not in the calendar
    }

    void eventEndingBeforeItStartsIsRefused()
    {
        const QString title = uniqueTitle(QStringLiteral("Backwards"));
        const ExtractedCalendarEvent event{title, local(15, 0, 0), local(14, 0, 0), QString(), QString()};
        CalendarEventSavingService saver(std::make_shared<PermissionsCheckingService>());
        const auto outcome = test::runTask(saver.addEvent(event));
        QVERIFY(outcome.finished);
        const auto *error = outcome.errorAs<EdsError>();
        QVERIFY(error);
        // The refusal must come back as an EdsError with this exact text, and nothing may be
        // saved.
        QCOMPARE(error->description(), QStringLiteral("The start date must be before the end date."));
        QVERIFY(!stored(false, title));

        // An event without duration is an ordinary event.
        const QString instant = uniqueTitle(QStringLiteral("Instant"));
        // A start equal to the end is accepted and stored.
        const auto zero = test::runTask(saver.addEvent(
            ExtractedCalendarEvent{instant, local(15, 0, 0), local(15, 0, 0), QString(), QString()}));
        QVERIFY(!zero.error);
        QVERIFY(stored(false, instant));
    }
};

QTEST_GUILESS_MAIN(CalendarEdsTest)
#include "tst_calendar_eds.moc"
