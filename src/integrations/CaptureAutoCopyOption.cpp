/*
 * Converts CaptureAutoCopyOption to and from the raw string it is persisted as; parsing compares
 * the input against rawValue of each case in turn, so rawValue is the only place the strings are
 * defined.
 */
#include "integrations/CaptureAutoCopyOption.h"

namespace kavelo {

QString rawValue(CaptureAutoCopyOption option)
{
    switch (option) {
    case CaptureAutoCopyOption::nothing:
        return QStringLiteral("nothing");
    case CaptureAutoCopyOption::image:
        return QStringLiteral("image");
    case CaptureAutoCopyOption::text:
        return QStringLiteral("text");
    }
    return {};
}

std::optional<CaptureAutoCopyOption> captureAutoCopyOptionFromRawValue(const QString &raw)
{
    for (CaptureAutoCopyOption option : allCaptureAutoCopyOptions()) {
        if (rawValue(option) == raw)
            return option;
    }
    // Unknown or differently cased text matches no case and yields no option.
    return std::nullopt;
}

const QList<CaptureAutoCopyOption> &allCaptureAutoCopyOptions()
{
    static const QList<CaptureAutoCopyOption> options{
        CaptureAutoCopyOption::nothing, CaptureAutoCopyOption::image, CaptureAutoCopyOption::text};
    return options;
}

} // namespace kavelo
