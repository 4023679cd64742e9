#pragma once

#include <string_view>

namespace corvane::platform {

// The light or dark preference the desktop reports for applications.
enum class ColourScheme { unknown, light, dark };

// Asks the desktop: the freedesktop portal's appearance setting, else GNOME's interface
// setting. Unknown when neither answers with a preference. Starts a short-lived helper
// program, so callers ask when the look is resolved, not every frame.
ColourScheme colour_scheme();

// The output of `gdbus call` reading org.freedesktop.appearance color-scheme, such as
// "(<<uint32 1>>,)": 1 dark, 2 light, anything else unknown.
ColourScheme parse_portal_answer(std::string_view output);
// The output of `gsettings get org.gnome.desktop.interface color-scheme`, such as
// "'prefer-dark'": prefer-dark and prefer-light count, anything else is unknown.
ColourScheme parse_gnome_answer(std::string_view output);

}  // namespace corvane::platform
