/*
 * Turns JSON bytes and values into typed results for record decoders, throwing DecodingError at
 * the first value that does not fit. parseJsonObject and parseJsonArray check the whole body; each
 * require function then reads one key through a shared requireValue that sorts the failure into
 * its case. The optional ones treat a missing or null key as absent but still demand the type of a
 * present value. Array elements are named key[index] in errors.
 */
#include "core/JsonDecoding.h"

#include "core/DecodingError.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace kavelo {

namespace {

// Names a JSON type for the "expected but found" detail of a mismatch; Undefined falls through to
// the final return.
QString typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

// Looks up a key that must carry a value of `type`; `expected` completes the mismatch message.
QJsonValue requireValue(const QJsonValue &value, const QString &key, QJsonValue::Type type,
                        const QString &expected)
{
    // This order makes the case precise: a missing key is keyNotFound, an explicit null
    // valueNotFound, and only a present value of another kind typeMismatch, e.g. "a string but a
    // number".
    if (value.isUndefined())
        throw DecodingError(DecodingError::Case::keyNotFound, key);
    if (value.isNull())
        throw DecodingError(DecodingError::Case::valueNotFound, key);
    if (value.type() != type)
        throw DecodingError(DecodingError::Case::typeMismatch, key,
                            QStringLiteral("%1 but %2").arg(expected, typeName(value.type())));
    return value;
}

QJsonValue requireValue(const QJsonObject &object, const QString &key, QJsonValue::Type type,
                        const QString &expected)
{
    // QJsonObject::value() answers Undefined for a missing key, which requireValue reports as such.
    return requireValue(object.value(key), key, type, expected);
}

QJsonDocument parseDocument(const QByteArray &bytes)
{
    // Empty or blank bytes get their own detail instead of the parser's message.
    if (bytes.trimmed().isEmpty())
        throw DecodingError(DecodingError::Case::dataCorrupted, {}, QStringLiteral("the data is empty"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse failure becomes dataCorrupted with Qt's message and the byte offset, and no key, so
    // the message has no "for key" part.
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(DecodingError::Case::dataCorrupted, {},
                            QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    return document;
}

qint64 integerValue(const QJsonValue &value, const QString &key)
{
    const double number = value.toDouble();
    // 2^63 is exactly representable; anything at or beyond it does not fit in qint64.
    constexpr double limit = 9223372036854775808.0;
    // Rejects non-finite values, fractions and anything outside [-2^63, 2^63): 1.5 gives "an
    // integer but 1.5", while -2^63 itself passes.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= limit || number < -limit)
        throw DecodingError(DecodingError::Case::typeMismatch, key,
                            QStringLiteral("an integer but %1").arg(number));
    // Large integers keep their exact value in QJsonValue; prefer it over the double.
    return value.toInteger(static_cast<qint64>(number));
}

} // namespace

QJsonObject parseJsonObject(const QByteArray &bytes)
{
    const QJsonDocument document = parseDocument(bytes);
    // Valid JSON of the other top-level kind is a typeMismatch; anything that is neither object
    // nor array is named "a scalar".
    if (!document.isObject())
        throw DecodingError(DecodingError::Case::typeMismatch, {},
                            QStringLiteral("an object but %1").arg(document.isArray()
                                                                      ? QStringLiteral("an array")
                                                                      : QStringLiteral("a scalar")));
    return document.object();
}

QJsonArray parseJsonArray(const QByteArray &bytes)
{
    const QJsonDocument document = parseDocument(bytes);
    if (!document.isArray())
        throw DecodingError(DecodingError::Case::typeMismatch, {},
                            QStringLiteral("an array but %1").arg(document.isObject()
                                                                     ? QStringLiteral("an object")
                                                                     : QStringLiteral("a scalar")));
    return document.array();
}

QJsonObject requireObject(const QJsonObject &object, const QString &key)
{
    return requireValue(object, key, QJsonValue::Object, QStringLiteral("an object")).toObject();
}

QJsonArray requireArray(const QJsonObject &object, const QString &key)
{
    return requireValue(object, key, QJsonValue::Array, QStringLiteral("an array")).toArray();
}

QString requireString(const QJsonObject &object, const QString &key)
{
    return requireValue(object, key, QJsonValue::String, QStringLiteral("a string")).toString();
}

QStringList requireStringArray(const QJsonObject &object, const QString &key)
{
    const QJsonArray array = requireArray(object, key);
    QStringList strings;
    strings.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Each element gets its own key, so a number at index 2 of "tags" reports "tags[2]"; the
        // first bad element aborts the whole list.
        const QString elementKey = QStringLiteral("%1[%2]").arg(key).arg(i);
        strings.append(requireValue(array.at(i), elementKey, QJsonValue::String,
                                    QStringLiteral("a string"))
                           .toString());
    }
    return strings;
}

bool requireBool(const QJsonObject &object, const QString &key)
{
    return requireValue(object, key, QJsonValue::Bool, QStringLiteral("a boolean")).toBool();
}

qint64 requireInt(const QJsonObject &object, const QString &key)
{
    // The value must first be a JSON number; integerValue then demands that it be whole and in
    // range.
    return integerValue(requireValue(object, key, QJsonValue::Double, QStringLiteral("a number")), key);
}

double requireDouble(const QJsonObject &object, const QString &key)
{
    return requireValue(object, key, QJsonValue::Double, QStringLiteral("a number")).toDouble();
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A present value of the wrong type still throws through requireString.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return requireString(object, key);
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return requireObject(object, key);
}

std::optional<qint64> optionalInt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A present number must still be a whole number in range, or requireInt throws.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return requireInt(object, key);
}

QJsonObject requireObjectElement(const QJsonArray &array, qsizetype index, const QString &key)
{
    // The element key is built before the bounds check, so an index outside the array, negative or
    // too large, is reported as keyNotFound for, say, "items[5]".
    const QString elementKey = QStringLiteral("%1[%2]").arg(key).arg(index);
    if (index < 0 || index >= array.size())
        throw DecodingError(DecodingError::Case::keyNotFound, elementKey);
    return requireValue(array.at(index), elementKey, QJsonValue::Object, QStringLiteral("an object"))
        .toObject();
}

} // namespace kavelo
