#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kavelo {

// What goes on the clipboard automatically after a capture. Case order is the settings picker's.
// Persisted as the raw value (the case name), never as a number.
enum class CaptureAutoCopyOption {
    nothing,
    image,
    text,
};

QString rawValue(CaptureAutoCopyOption option);
// Exact, case-sensitive: "Image" is not a raw value.
std::optional<CaptureAutoCopyOption> captureAutoCopyOptionFromRawValue(const QString &raw);
const QList<CaptureAutoCopyOption> &allCaptureAutoCopyOptions();

} // namespace kavelo
