#pragma once

#include <functional>

namespace kavelo {

// The desktop's light or dark preference for applications, where the desktop states one. The
// design system follows it and falls back to the palette when there is none. Main thread.
class ColorSchemePreference
{
public:
    enum class Scheme { noPreference, dark, light };
    using Listener = std::function<void(Scheme)>;

    virtual ~ColorSchemePreference() = default;

    // Starts following the preference: `listener` is called once the current value is known and
    // again on every change. Never blocks; a desktop that does not answer leaves the listener
    // uncalled (or called with noPreference).
    virtual void watch(Listener listener) = 0;
};

} // namespace kavelo
