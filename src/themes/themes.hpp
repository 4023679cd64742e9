#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::themes {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The accent colour: a colour part wins; else a hue in degrees (0 to below 360); neither is
// the default, violet.
struct Accent {
  std::optional<float> hue;
  std::optional<Rgb> colour;
  bool operator==(const Accent&) const = default;
};

// A colour name, "#rrggbb" or a number of degrees; the error is a finished sentence.
std::expected<Accent, std::string> parse_colour(std::string_view text);
// The accent as written in settings.json: a name, "#rrggbb" in lower case, or the hue.
std::string format_colour(const Accent& accent);

// The colour an accent stands for: its colour, else violet (#6B4BFF) without a hue, else the
// preset's colour for a preset hue, else that hue at full value.
Rgb accent_colour(const Accent& accent);
// The hue strip's colour of a hue in degrees (any value): HSL saturation 0.62, lightness 0.55.
Rgb hue_to_rgb(float hue);
Accent accent_from_rgb(Rgb rgb);

// The accent remembered for a theme, else that theme's own accent; for the Corvane theme
// (no template of that name) the one remembered under "corvane", else violet.
Accent accent_for_theme(std::optional<std::string_view> theme, const std::map<std::string, Accent>& theme_accents);

}  // namespace corvane::themes
