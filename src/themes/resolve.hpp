#pragma once

#include <optional>
#include <string>

#include "corvane/platform/colour_scheme.hpp"
#include "themes/palette.hpp"
#include "themes/themes.hpp"

namespace corvane::themes {

// The look choices of the settings that the palette is resolved from.
struct Look {
  // The saved appearance: true dark, false light, none to follow the system.
  std::optional<bool> dark;
  Accent accent;
  std::optional<std::string> theme;
  std::optional<double> glass;  // percent
  std::optional<double> blur;   // pixels
  bool performance = false;
};

// CORVANE_LAUNCHER_APPEARANCE when it is exactly "dark" or "light", else the saved choice
// (none: follow the system).
std::optional<bool> appearance_override(std::optional<bool> saved_dark);

// The glass amount (0 to 0.16) and blur radius (0 to 48 px) of the settings' values.
float glass_amount(std::optional<double> glass_percent);
float blur_radius(std::optional<double> blur_px);

// The palette the window paints with. Light or dark: the environment override, else the
// saved choice, else the system's scheme (dark when it is unknown).
ThemePalette resolve_theme(const Look& look, platform::ColourScheme system);
// The same with the system's scheme asked of the platform only when the look follows it.
ThemePalette resolve_theme(const Look& look);

}  // namespace corvane::themes
