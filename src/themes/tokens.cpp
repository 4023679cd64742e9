#include "themes/tokens.hpp"

#include <cmath>

#include "themes/render_state.hpp"

namespace corvane::themes {
namespace {

// Both appearances of a token; converted once.
struct Pair {
  Hsla light, dark;
  const Hsla& now() const { return light_appearance_flag() ? light : dark; }
};

Pair pair(std::uint32_t light, std::uint32_t dark) { return {to_hsla(rgb(light)), to_hsla(rgb(dark))}; }

}  // namespace

Hsla ink_color_for(bool dark, float opacity) {
  // Pure white is given directly so its hue and saturation are exactly 0.
  static const Hsla light_ink = to_hsla(rgb(0x100A1F));
  return with_opacity(dark ? Hsla{0, 0, 1, 1} : light_ink, opacity);
}

Hsla ink_color(float opacity) { return ink_color_for(!light_appearance_flag(), opacity); }

Hsla contrast_ink_color() { return ink_color(1.0f); }

Hsla success_color() {
  static const Pair p = pair(0x15803D, 0x4ADE80);
  return p.now();
}

Hsla warning_color() {
  static const Pair p = pair(0xB45309, 0xF2C46B);
  return p.now();
}

Hsla danger_color() {
  static const Pair p = pair(0xDC2626, 0xFF8A8A);
  return p.now();
}

Hsla shadow_color() {
  static const Hsla shadow = to_hsla(rgb(0x07050F));
  return with_opacity(shadow, light_appearance_flag() ? 0.2f : 0.5f);
}

Hsla hex_color(std::uint32_t value) { return to_hsla(rgb(value & 0xFFFFFF)); }

TextStyle heading_text(const TypeStyle& style, Hsla colour) {
  return {style.size >= 56 ? "Bricolage Grotesque Display" : "Bricolage Grotesque", style.size,
          std::round(style.size * style.line_height), static_cast<float>(style.weight), colour};
}

TextStyle body_text(float size, float weight, float alpha) {
  return {"Geist", size, std::round(size * 1.4f), weight, ink_color(alpha)};
}

}  // namespace corvane::themes
