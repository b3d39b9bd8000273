#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavelo {

// Strict JSON decoding shared by every record the application reads from a wire or a store.
// A record lists its keys; each listed key must be present with exactly the JSON type asked for
// (null counts as missing a value), keys a record does not list are ignored. Every failure throws
// DecodingError, so a half-read record never escapes.

// Parses a whole body. An empty body, invalid JSON or a top-level value of the other kind throws.
QJsonObject parseJsonObject(const QByteArray &bytes);
QJsonArray parseJsonArray(const QByteArray &bytes);

QJsonObject requireObject(const QJsonObject &object, const QString &key);
QJsonArray requireArray(const QJsonObject &object, const QString &key);
QString requireString(const QJsonObject &object, const QString &key);
// Every element must be a string; the error names the element as key[index].
QStringList requireStringArray(const QJsonObject &object, const QString &key);
bool requireBool(const QJsonObject &object, const QString &key);
// A JSON number with no fractional part that fits in 64 bits (5 and 5.0 both read as 5).
qint64 requireInt(const QJsonObject &object, const QString &key);
double requireDouble(const QJsonObject &object, const QString &key);

// For keys a record declares optional: absent or null yields nothing; any other type still throws.
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key);
std::optional<qint64> optionalInt(const QJsonObject &object, const QString &key);

// Element access for arrays of records: the element must be an object (named key[index]).
QJsonObject requireObjectElement(const QJsonArray &array, qsizetype index, const QString &key);

} // namespace kavelo
