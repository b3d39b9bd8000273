#pragma once

#include <QString>

namespace kavelo {

// The application's reverse-DNS identifier. Linux has no bundle identifier to ask at run time, so
// this one constant names the application everywhere, in particular as the service of every
// secure-store item: a token saved by one keychain store instance is found by every other.
QString applicationIdentifier();

// The version shown to the user: the application version set at start-up, or "Unknown" when none
// was set.
QString applicationVersionString();

} // namespace kavelo
