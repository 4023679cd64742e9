#pragma once

#include <cstdint>

namespace corvane::ui {

// Colours as the window's code writes them: hue, saturation, lightness and alpha, each 0..1.
struct Hsla {
  float h = 0;
  float s = 0;
  float l = 0;
  float a = 0;
  bool transparent() const { return a <= 0; }
  // Alpha times the opacity clamped to 0..1.
  Hsla opacity(float factor) const;
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

// Straight (not premultiplied) channels, 0..1, for the painters.
struct Rgba {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

Hsla hsla(float h, float s, float l, float a);
// 0xRRGGBB at full opacity; the top byte is ignored.
Hsla rgb(std::uint32_t rgb);
// 0xRRGGBBAA.
Hsla rgba(std::uint32_t rgba);
Hsla to_hsla(Rgba c);
Rgba to_rgba(Hsla c);
inline Hsla black() { return {0, 0, 0, 1}; }
inline Hsla white() { return {0, 0, 1, 1}; }
inline Hsla transparent_black() { return {0, 0, 0, 0}; }

}  // namespace corvane::ui
