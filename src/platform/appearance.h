// The desktop's light or dark preference, which the "system" theme follows.
#pragma once

#include <functional>

namespace platform {

enum class TColorScheme { csNoPreference, csPreferDark, csPreferLight };

class Appearance {
public:
    virtual ~Appearance() = default;
    // Asks the desktop now; no answer counts as no preference.
    virtual TColorScheme ColorScheme() = 0;
    // Told, on the UI thread, when the user changes the preference.
    std::function<void(TColorScheme)> OnChanged;
};

}  // namespace platform
