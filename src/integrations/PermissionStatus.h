#pragma once

namespace kavelo {

// What the platform says about one system permission.
enum class PermissionStatus {
    granted,
    denied,
    notDetermined,
};

} // namespace kavelo
