#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "themes/palette.hpp"

namespace corvane::themes {

// A built-in theme other than the Corvane one. Its colour set is always a dark set.
struct NamedTheme {
  std::string_view name;  // the value of the `theme` setting
  std::string_view display_name;
  std::string_view description;
  // 0 sunrise, 1 hypr_neon, 3 nord, 2 the others: how the look is finished.
  int kind = 2;
  // Its own accent: an explicit colour, else a hue in degrees.
  std::optional<Rgb> accent_colour;
  float accent_hue = 0;
  ThemeColors colors;

  // The preview strip: the last six sky colours.
  const std::array<Rgb, 6>& sky_preview() const { return colors.sky; }
};

// Exact, case-sensitive; none for anything else.
const NamedTheme* named_theme(std::string_view name);
std::span<const NamedTheme> named_themes();

}  // namespace corvane::themes
