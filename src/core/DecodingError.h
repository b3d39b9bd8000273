#pragma once

#include "core/Error.h"

namespace kavelo {

// A JSON body that does not have the shape a record requires: not JSON at all, a required key that
// is missing, or a value of the wrong type. Decoders never repair such bodies; the error is passed on
// unchanged so the caller's own error handling decides what the user sees.
class DecodingError : public Error
{
public:
    enum class Case { dataCorrupted, keyNotFound, valueNotFound, typeMismatch };

    // `key` names where in the body the problem is (a key, or a key with an array index);
    // `detail` completes the message of dataCorrupted and typeMismatch.
    DecodingError(Case errorCase, QString key, QString detail = {});

    Case errorCase() const noexcept { return m_case; }
    const QString &key() const noexcept { return m_key; }

    static QString message(Case errorCase, const QString &key, const QString &detail);

private:
    Case m_case;
    QString m_key;
};

} // namespace kavelo
