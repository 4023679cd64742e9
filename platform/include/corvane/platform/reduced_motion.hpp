#pragma once

#include <optional>
#include <string_view>

namespace corvane::platform {

// Whether the desktop asks applications to reduce motion: the freedesktop portal's appearance
// setting, else GNOME's animations switch. None when neither answers. Starts a short-lived
// helper program, so callers ask when the look is resolved, not every frame.
std::optional<bool> reduced_motion();

// The output of `gdbus call` reading org.freedesktop.appearance reduced-motion, such as
// "(<<uint32 1>>,)": 1 reduced, 0 no preference (none), anything else none.
std::optional<bool> parse_portal_motion(std::string_view output);
// The output of `gsettings get org.gnome.desktop.interface enable-animations`: "false" is
// reduced, "true" is full, anything else none.
std::optional<bool> parse_gnome_animations(std::string_view output);

}  // namespace corvane::platform
