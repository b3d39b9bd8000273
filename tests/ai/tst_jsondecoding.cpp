/*
 * Exercises the JSON decoding helpers: parsing a body into an object or an array, readers for
 * required and optional fields, and the DecodingError each failure throws. Every failure is
 * checked for its error case and for the key path it reports, such as "v[1]" for an array element,
 * and one test pins the exact user-facing message text.
 */
#include "core/DecodingError.h"
#include "core/JsonDecoding.h"

#include <QTest>

using namespace kavelo;

// The strict helpers every record decoder and the endpoint layer rely on.
class JsonDecodingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseRejectsNonObjects_data();
    void parseRejectsNonObjects();
    void parseArray();
    void requiredValues();
    void requiredValueErrors_data();
    void requiredValueErrors();
    void optionalValues();
    void messageNamesTheKey();
};

// Bodies that are not JSON at all (empty, white space, an HTML error page, a truncated document)
// and a bare scalar are dataCorrupted, while a well-formed array is typeMismatch.
void JsonDecodingTest::parseRejectsNonObjects_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<DecodingError::Case>("errorCase");

    QTest::newRow("empty") << QByteArray() << DecodingError::Case::dataCorrupted;
    QTest::newRow("white space") << QByteArray(" \n") << DecodingError::Case::dataCorrupted;
    QTest::newRow("html") << QByteArray("<html>502 Bad Gateway</html>") << DecodingError::Case::dataCorrupted;
    QTest::newRow("truncated") << QByteArray(R"({"choices":[)") << DecodingError::Case::dataCorrupted;
    QTest::newRow("array") << QByteArray("[1,2]") << DecodingError::Case::typeMismatch;
    QTest::newRow("scalar") << QByteArray("42") << DecodingError::Case::dataCorrupted;
}

void JsonDecodingTest::parseRejectsNonObjects()
{
    QFETCH(QByteArray, body);
    QFETCH(DecodingError::Case, errorCase);
    try {
        parseJsonObject(body);
        QFAIL("parsed");
    } catch (const DecodingError &error) {
        QCOMPARE(error.errorCase(), errorCase);
        QVERIFY(!error.description().isEmpty());
    }
}

void JsonDecodingTest::parseArray()
{
    // parseJsonArray accepts only a top-level array: an object or an empty body throws.
    QCOMPARE(parseJsonArray(R"([{"a":1}])").size(), 1);
    QVERIFY_THROWS_EXCEPTION(DecodingError, parseJsonArray(R"({"a":1})"));
    QVERIFY_THROWS_EXCEPTION(DecodingError, parseJsonArray(""));
}

void JsonDecodingTest::requiredValues()
{
    // "big" is 2^53 + 1, which a double cannot hold exactly, so the exact expected result means
    // the integer must not be rounded through a double.
    const QJsonObject o = parseJsonObject(R"({"s":"text","b":false,"i":42,"f":5.0,"big":9007199254740993,
        "d":1.5,"o":{"x":"y"},"a":[{"k":1}],"sa":["p","q"],"unknown":null})");
    QCOMPARE(requireString(o, QStringLiteral("s")), QStringLiteral("text"));
    QCOMPARE(requireBool(o, QStringLiteral("b")), false);
    QCOMPARE(requireInt(o, QStringLiteral("i")), 42);
    // A whole-valued number written as 5.0 is accepted as an int, whereas 2.5 and 1e300 are
    // rejected in the error table.
    QCOMPARE(requireInt(o, QStringLiteral("f")), 5);
    QCOMPARE(requireInt(o, QStringLiteral("big")), Q_INT64_C(9007199254740993));
    QCOMPARE(requireDouble(o, QStringLiteral("d")), 1.5);
    // requireDouble also accepts a field written as an integer.
    QCOMPARE(requireDouble(o, QStringLiteral("i")), 42.0);
    QCOMPARE(requireString(requireObject(o, QStringLiteral("o")), QStringLiteral("x")), QStringLiteral("y"));
    // requireObjectElement takes the array, an index and the array's key, from which error paths
    // such as "a[0]" are built.
    QCOMPARE(requireInt(requireObjectElement(requireArray(o, QStringLiteral("a")), 0, QStringLiteral("a")),
                        QStringLiteral("k")),
             1);
    QCOMPARE(requireStringArray(o, QStringLiteral("sa")), (QStringList{QStringLiteral("p"), QStringLiteral("q")}));
}

void JsonDecodingTest::requiredValueErrors_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<DecodingError::Case>("errorCase");
    QTest::addColumn<QString>("key");
    using C = DecodingError::Case;

    // The call column picks the helper in requiredValueErrors; every body uses the key "v", and
    // the key column is the path the error must report.
    QTest::newRow("missing string") << "string" << QByteArray("{}") << C::keyNotFound << "v";
    QTest::newRow("null string") << "string" << QByteArray(R"({"v":null})") << C::valueNotFound << "v";
    QTest::newRow("number as string") << "string" << QByteArray(R"({"v":3})") << C::typeMismatch << "v";
    QTest::newRow("string as bool") << "bool" << QByteArray(R"({"v":"true"})") << C::typeMismatch << "v";
    QTest::newRow("number as bool") << "bool" << QByteArray(R"({"v":1})") << C::typeMismatch << "v";
    QTest::newRow("fraction as int") << "int" << QByteArray(R"({"v":2.5})") << C::typeMismatch << "v";
    QTest::newRow("string as int") << "int" << QByteArray(R"({"v":"2"})") << C::typeMismatch << "v";
    QTest::newRow("huge as int") << "int" << QByteArray(R"({"v":1e300})") << C::typeMismatch << "v";
    QTest::newRow("array as object") << "object" << QByteArray(R"({"v":[]})") << C::typeMismatch << "v";
    QTest::newRow("object as array") << "array" << QByteArray(R"({"v":{}})") << C::typeMismatch << "v";
    // String-array elements are checked one by one: null at index 1 is valueNotFound at "v[1]",
    // and a number at index 0 is typeMismatch at "v[0]".
    QTest::newRow("null element") << "strings" << QByteArray(R"({"v":["a",null]})") << C::valueNotFound << "v[1]";
    QTest::newRow("number element") << "strings" << QByteArray(R"({"v":[1]})") << C::typeMismatch << "v[0]";
    QTest::newRow("element not object") << "element" << QByteArray(R"({"v":["a"]})") << C::typeMismatch << "v[0]";
    // Asking for index 0 of an empty array is reported as keyNotFound at the element path "v[0]".
    QTest::newRow("element missing") << "element" << QByteArray(R"({"v":[]})") << C::keyNotFound << "v[0]";
    // optionalString tolerates absence and null, yet still throws typeMismatch when the value has
    // the wrong type.
    QTest::newRow("optional wrong type") << "optionalString" << QByteArray(R"({"v":1})") << C::typeMismatch << "v";
}

void JsonDecodingTest::requiredValueErrors()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, body);
    QFETCH(DecodingError::Case, errorCase);
    QFETCH(QString, key);

    const QJsonObject o = parseJsonObject(body);
    const QString v = QStringLiteral("v");
    try {
        // An unrecognised call name runs no helper and falls through to QFAIL.
        if (call == QLatin1String("string"))
            requireString(o, v);
        else if (call == QLatin1String("bool"))
            requireBool(o, v);
        else if (call == QLatin1String("int"))
            requireInt(o, v);
        else if (call == QLatin1String("object"))
            requireObject(o, v);
        else if (call == QLatin1String("array"))
            requireArray(o, v);
        else if (call == QLatin1String("strings"))
            requireStringArray(o, v);
        else if (call == QLatin1String("element"))
            requireObjectElement(requireArray(o, v), 0, v);
        else if (call == QLatin1String("optionalString"))
            optionalString(o, v);
        QFAIL("decoded");
    } catch (const DecodingError &error) {
        QCOMPARE(error.errorCase(), errorCase);
        QCOMPARE(error.key(), key);
    }
}

void JsonDecodingTest::optionalValues()
{
    const QJsonObject o = parseJsonObject(R"({"n":null,"s":"x","i":3,"o":{}})");
    // Absent and null both read as nullopt through the optional readers.
    QCOMPARE(optionalString(o, QStringLiteral("absent")), std::optional<QString>());
    QCOMPARE(optionalString(o, QStringLiteral("n")), std::optional<QString>());
    QCOMPARE(optionalString(o, QStringLiteral("s")), std::optional<QString>(QStringLiteral("x")));
    QCOMPARE(optionalInt(o, QStringLiteral("i")), std::optional<qint64>(3));
    QVERIFY(optionalObject(o, QStringLiteral("o")).has_value());
    QVERIFY(!optionalObject(o, QStringLiteral("n")).has_value());
}

void JsonDecodingTest::messageNamesTheKey()
{
    try {
        requireString(parseJsonObject(R"({"content":5})"), QStringLiteral("content"));
        QFAIL("decoded");
    } catch (const DecodingError &error) {
        // The description uses a typographic apostrophe and names both the expected and the actual
        // JSON type, so the whole string is compared.
        QCOMPARE(error.description(),
                 QStringLiteral("The data couldn’t be read because the value for key \"content\" is not "
                                "a string but a number."));
    }
    try {
        requireArray(parseJsonObject("{}"), QStringLiteral("choices"));
        QFAIL("decoded");
    } catch (const DecodingError &error) {
        // A missing key gets its own wording, naming only the key.
        QCOMPARE(error.description(),
                 QStringLiteral("The data couldn’t be read because it is missing a value for key \"choices\"."));
    }
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is all JSON decoding needs.
QTEST_GUILESS_MAIN(JsonDecodingTest)
#include "tst_jsondecoding.moc"
