// Saves contacts into a real Evolution Data Server (activated on the test's private session bus)
// and reads them back through libebook.
#include "EdsReader.h"

#include "integrations/ContactSavingService.h"
#include "integrations/PermissionsCheckingService.h"
#include "support/TaskRunner.h"

#include <QTest>
#include <QUuid>

using namespace kavelo;

class ContactsEdsTest : public QObject
{
    Q_OBJECT

private:
    // Returns the first contact whose family name matches, or nullopt if none does. Callers put a
    // fresh UUID into the family name, so a match is this run's contact even when the store holds
    // contacts from earlier runs.
    static std::optional<test::StoredContact> stored(const QString &familyName)
    {
        for (const test::StoredContact &contact : test::storedContacts()) {
            if (contact.familyName == familyName)
                return contact;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // This only checks that some session bus address is set. It cannot tell a private bus from
        // a desktop one.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "run under scripts/with-test-env: EDS must live on a private bus");
    }

    void savesFieldsWithLabels_data()
    {
        // Each row gives the lists passed in and the lists expected back: empty entries vanish,
        // while order and surrounding spaces are kept.
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QStringList>("expectedEmails");
        QTest::addColumn<QStringList>("expectedPhones");

        QTest::addRow("empty e-mail dropped")
            << QStringList{QStringLiteral("ada@example.com"), QString()}
            << QStringList{QStringLiteral("+44 20 7946 0018")}
            << QStringList{QStringLiteral("ada@example.com")}
            << QStringList{QStringLiteral("+44 20 7946 0018")};
        QTest::addRow("order kept, empty phones dropped")
            << QStringList{QStringLiteral("b@example.com"), QStringLiteral("a@example.com")}
            << QStringList{QString(), QStringLiteral("555-0101"), QString(), QStringLiteral("555-0100")}
            << QStringList{QStringLiteral("b@example.com"), QStringLiteral("a@example.com")}
            << QStringList{QStringLiteral("555-0101"), QStringLiteral("555-0100")};
        // A list of nothing but empty e-mails saves no e-mail at all, so both expected lists are
        // empty.
        QTest::addRow("only empty e-mails") << QStringList{QString(), QString()} << QStringList{}
                                            << QStringList{} << QStringList{};
        QTest::addRow("verbatim, not trimmed")
            << QStringList{QStringLiteral(" x@example.com ")} << QStringList{QStringLiteral("call me")}
            << QStringList{QStringLiteral(" x@example.com ")} << QStringList{QStringLiteral("call me")};
    }

    void savesFieldsWithLabels()
    {
        QFETCH(QStringList, emails);
        QFETCH(QStringList, phones);
        QFETCH(QStringList, expectedEmails);
        QFETCH(QStringList, expectedPhones);

        // Id128 gives 32 hex digits without braces or dashes, which makes the family name unique
        // for each row, so stored() finds only this contact.
        const QString family = QStringLiteral("Lovelace-") + QUuid::createUuid().toString(QUuid::Id128);
        ExtractedContact contact{QStringLiteral("Ada"), family, QStringLiteral("Analytical Engines"),
                                 QStringLiteral("Programmer"), emails, phones};
        ContactSavingService saver(std::make_shared<PermissionsCheckingService>());
        const auto outcome = test::runTask(saver.addContact(contact));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);

        const auto saved = stored(family);
        QVERIFY(saved);
        QCOMPARE(saved->givenName, QStringLiteral("Ada"));
        // The full name is expected to be the given name, a space, then the family name.
        QCOMPARE(saved->fullName, QStringLiteral("Ada ") + family);
        QCOMPARE(saved->organization, QStringLiteral("Analytical Engines"));
        QCOMPARE(saved->jobTitle, QStringLiteral("Programmer"));
        QCOMPARE(saved->emails, expectedEmails);
        // Every saved e-mail is expected to carry the type WORK and every phone the type PREF, one
        // per entry. With no expected entries, these lists are empty too.
        QCOMPARE(saved->emailTypes, QStringList(expectedEmails.size(), QStringLiteral("WORK")));
        QCOMPARE(saved->phones, expectedPhones);
        QCOMPARE(saved->phoneTypes, QStringList(expectedPhones.size(), QStringLiteral("PREF")));
    }

    void emptyTextFieldsAreAccepted()
    {
        const QString family = QStringLiteral("Only-") + QUuid::createUuid().toString(QUuid::Id128);
        ContactSavingService saver(std::make_shared<PermissionsCheckingService>());
        // Given name, organization and job title are empty, with one empty e-mail and no phones.
        // Saving must still succeed.
        const auto outcome = test::runTask(saver.addContact(
            ExtractedContact{QString(), family, QString(), QString(), {QString()}, {}}));
        QVERIFY(!outcome.error);
        const auto saved = stored(family);
        QVERIFY(saved);
        QVERIFY(saved->givenName.isEmpty());
        QVERIFY(saved->organization.isEmpty());
        // The single empty e-mail is dropped, as in the "only empty e-mails" row.
        QVERIFY(saved->emails.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ContactsEdsTest)
#include "tst_contacts_eds.moc"
