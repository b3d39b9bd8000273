#pragma once

#include "core/Error.h"

namespace kavelo {

// A chosen file could not be written (read-only folder, full disk, vanished folder). The
// description names the file and carries the system's reason, as the user would read it from any
// other program.
class FileWritingError : public Error
{
public:
    enum class Case { writingFailed };

    FileWritingError(const QString &path, const QString &reason);

    Case errorCase() const noexcept { return Case::writingFailed; }
    const QString &path() const noexcept { return m_path; }

private:
    QString m_path;
};

} // namespace kavelo
