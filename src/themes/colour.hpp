#pragma once

#include <cstdint>

#include "themes/themes.hpp"

namespace corvane::themes {

// A colour as the window draws it: hue, saturation and lightness as fractions of 0..1
// (hue 1 is a full turn), and alpha.
struct Hsla {
  float h = 0, s = 0, l = 0, a = 0;
  bool operator==(const Hsla&) const = default;
};

constexpr Rgb rgb(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex)};
}
constexpr std::uint32_t hex_of(Rgb c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

// Opaque; the exact conversion every token and swatch uses.
Hsla to_hsla(Rgb c);
// The colour with its own alpha multiplied by the opacity, which is clamped to 0..1 first.
Hsla with_opacity(Hsla c, float opacity);
// The colour of a hue in degrees (any value; not finite counts as 0) with the given chroma
// over a floor added to every channel; channels clamped to 0..1 and rounded to bytes.
Rgb hue_chroma(double hue_degrees, double chroma, double floor);
// Hue in degrees (any value), saturation and lightness in 0..1.
Rgb from_hsl(double hue_degrees, double s, double l);

// The WCAG 2.0 contrast ratio, 1 to 21.
double contrast_ratio(Rgb a, Rgb b);
// t of a and 1 - t of b, mixed in Oklab.
Rgb mix_oklab(Rgb a, Rgb b, double t);
// Per channel (1 - t) of base and t of colour, rounded half away from zero.
Rgb mix_rgb(Rgb base, Rgb colour, double t);
// Each channel times f, rounded and clamped.
Rgb scale(Rgb c, double f);
// The colour at weight f over white at weight g, normalised by f + g: a glass tint.
Rgb tint_over_white(Rgb c, double f, double g);

}  // namespace corvane::themes
