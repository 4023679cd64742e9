#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "themes/colour.hpp"

namespace corvane::themes {

// Foreground tokens. Each has a light and a dark value chosen by the calling thread's
// light-appearance flag, so any drawing code can use them without the palette.
Hsla ink_color(float opacity);
// The same ink with the appearance given: white when dark, #100A1F when light.
Hsla ink_color_for(bool dark, float opacity);
Hsla contrast_ink_color();
Hsla success_color();
Hsla warning_color();
Hsla danger_color();
Hsla shadow_color();
// 0xRRGGBB; the top byte is ignored.
Hsla hex_color(std::uint32_t rgb);

// One step of the type scale.
struct TypeStyle {
  std::string_view name;
  std::optional<std::pair<float, float>> fluid;  // only the display step scales, between these sizes
  float size = 0;
  float line_height = 0;  // factor of the size
  float tracking = 0;
  std::uint16_t weight = 400;
  bool mono = false;
};

inline constexpr TypeStyle night_ui{"night-ui", std::nullopt, 14, 1.45f, -0.005f, 500, false};
inline constexpr TypeStyle night_caption{"night-caption", std::nullopt, 12, 1.4f, 0, 400, false};
inline constexpr TypeStyle night_title{"night-title", std::nullopt, 20, 1.25f, -0.01f, 700, false};
inline constexpr TypeStyle night_display{"night-display", std::pair{40.0f, 72.0f}, 56, 1.0f, -0.035f, 700, false};
inline constexpr TypeStyle label{"label", std::nullopt, 13, 1.5f, 0, 400, false};

// What a text container is styled with.
struct TextStyle {
  std::string_view family;
  float size = 0;
  float line_height = 0;  // whole pixels
  float weight = 0;
  Hsla colour;
};

// The shell's heading text: the display face from 56 px up. Tracking and fluid size are
// not applied.
TextStyle heading_text(const TypeStyle& style, Hsla colour);
// The kit's base text: "Geist", line height round(size x 1.4), ink at alpha.
TextStyle body_text(float size, float weight, float alpha);

}  // namespace corvane::themes
