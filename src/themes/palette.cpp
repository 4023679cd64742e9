#include "themes/palette.hpp"

#include <algorithm>
#include <cmath>

#include "corvane/base/assert.hpp"
#include "themes/tokens.hpp"

namespace corvane::themes {
namespace {

constexpr Rgb white = rgb(0xFFFFFF);
constexpr Rgb black = rgb(0x000000);
constexpr Rgb deep = rgb(0x14111D);
constexpr Rgb dark_ink = rgb(0x100A1F);

// Lightness search in 0.01 steps, at most 100, from the colour's own lightness.
template <class Good>
Rgb search_lightness(double hue, double s, double l, double step, Good good) {
  for (int i = 0; i < 100; ++i) {
    Rgb c = from_hsl(hue, s, l);
    if (good(c)) return c;
    l += step;
    if (l < 0.0 || l > 1.0) break;
  }
  return from_hsl(hue, s, std::clamp(l, 0.0, 1.0));
}

// Darkened until white text on it is readable, at most 60 steps.
Rgb readable_on_white(Rgb c) {
  for (int i = 0; i < 60; ++i) {
    if (contrast_ratio(c, white) >= 4.5) break;
    c = mix_oklab(c, black, 0.95);
  }
  return c;
}

// The light appearance's block: the accent darkened for white text, and its soft shade
// that same readable colour, since it is drawn as text on light surfaces.
AccentBlock light_block(Rgb accent, float glass, float blur) {
  Rgb c = readable_on_white(accent);
  AccentBlock block = accent_block(c, glass, blur);
  block.accent_soft = c;
  return block;
}

}  // namespace

const ThemeColors& light_colors() {
  static const ThemeColors set = [] {
    ThemeColors c;
    c.glow = {rgb(0xFFFBEA), rgb(0xFFEAC2), rgb(0xFFD3A1)};
    c.scene = {rgb(0xDCD3EE), rgb(0xBAAFDD), rgb(0xEEF0FB), rgb(0xFBEEF3), rgb(0xFFF1E4),
               rgb(0xFFFFFF), rgb(0xFFFFFF), rgb(0xFFFFFF), rgb(0xD9CBE8), rgb(0xFFFFFF)};
    c.sky = {rgb(0xC9D3F2), rgb(0xDCD8F3), rgb(0xEAD5EC), rgb(0xF5D3D8), rgb(0xF9D6BD), rgb(0xFBE4C6)};
    c.background = rgb(0xE9E6F6), c.background_deep = rgb(0xE1DDF1);
    c.panel = rgb(0xFDFCFF), c.panel_opacity = 0.86f;
    c.raised = rgb(0xFFFFFF), c.raised_opacity = 0.94f;
    c.edge = rgb(0x3B2F78), c.edge_opacity = 0.12f, c.edge_mix = 0.1f;
    c.text = rgb(0x1B1530), c.text_secondary = rgb(0x3B3354), c.text_muted = rgb(0x585071);
    c.accent = rgb(0x5B3FD6), c.link = rgb(0x5333C9), c.on_accent = rgb(0xFFFFFF);
    c.success = rgb(0x136336), c.warning = rgb(0x7A4F00), c.danger = rgb(0xA3301D);
    c.dark = false;
    return c;
  }();
  return set;
}

const ThemeColors& dark_colors() {
  static const ThemeColors set = [] {
    ThemeColors c;
    c.glow = {rgb(0xFFE28C), rgb(0xFFBF66), rgb(0xFF944F)};
    c.scene = {rgb(0x3A1F5E), rgb(0x150F2E), rgb(0x3B2869), rgb(0x6E3A7E), rgb(0xC96A86),
               rgb(0x5A3F8A), rgb(0x9C5A92), rgb(0xF7A98A), rgb(0x2A1A4C), rgb(0xF4F2FF)};
    c.sky = {rgb(0x07061A), rgb(0x140F38), rgb(0x2A1656), rgb(0x5B2A78), rgb(0xB0477D), rgb(0xF08A5D)};
    c.background = rgb(0x0E0B26), c.background_deep = rgb(0x0A0820);
    c.panel = rgb(0x15112E), c.panel_opacity = 0.84f;
    c.raised = rgb(0x231C4A), c.raised_opacity = 0.9f;
    c.edge = rgb(0xB9ACFF), c.edge_opacity = 0.12f, c.edge_mix = 0.1f;
    c.text = rgb(0xF4F2FF), c.text_secondary = rgb(0xCFC9EA), c.text_muted = rgb(0xA59FC6);
    c.accent = rgb(0x7656FA), c.link = rgb(0xA08CFF), c.on_accent = rgb(0xFFFFFF);
    c.success = rgb(0x5FD39A), c.warning = rgb(0xF5B45A), c.danger = rgb(0xFF8A78);
    c.dark = true;
    return c;
  }();
  return set;
}

DerivedColors derive_colors(const ThemeColors& set) {
  DerivedColors d;
  d.background = set.background;
  d.background_deep = set.background_deep;
  d.panel_flat = mix_rgb(set.background, set.panel, set.panel_opacity);
  d.raised_flat = mix_rgb(set.background, set.raised, set.raised_opacity);
  d.raised_edge = mix_rgb(d.raised_flat, set.edge, 0.1);
  d.raised_strong = mix_rgb(d.raised_flat, set.edge, 0.24);
  d.sunken = set.dark ? scale(set.background_deep, 0.7) : mix_rgb(set.panel, set.background_deep, 0.3);
  d.border = mix_rgb(d.panel_flat, set.edge, set.edge_opacity * 1.5f);
  d.shade = set.dark ? scale(set.background, 0.55) : mix_rgb(set.background, set.edge, 0.18);
  d.separator = set.dark ? scale(set.background, 0.4) : mix_rgb(set.background, set.edge, 0.28);
  d.panel_edge = mix_rgb(d.panel_flat, set.edge, set.edge_mix);
  d.text = set.text;
  d.text_secondary = set.text_secondary;
  d.text_muted = set.text_muted;
  d.link = set.link;
  d.accent = set.accent;
  auto lighter = [](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v * 0.78 + 56.1), 0.0, 255.0));
  };
  d.accent_light = {lighter(set.accent.r), lighter(set.accent.g), lighter(set.accent.b)};
  d.accent_dark = scale(set.accent, 0.65);
  d.on_accent = set.on_accent;
  d.danger = set.danger;
  d.success = set.success;
  d.warning = set.warning;
  d.dark = set.dark;
  return d;
}

DerivedColors apply_accent_hue(const Accent& accent, DerivedColors d) {
  if (!accent.hue) return d;
  double hue = std::fmod(static_cast<double>(*accent.hue), 360.0);
  if (hue < 0) hue += 360.0;

  Hsla own = to_hsla(d.accent);
  // Away from the text on the accent: down when that text is light.
  double step = contrast_ratio(d.on_accent, black) > contrast_ratio(d.on_accent, white) ? -0.01 : 0.01;
  Rgb on = d.on_accent;
  d.accent = search_lightness(hue, own.s, own.l, step, [on](Rgb c) { return contrast_ratio(c, on) >= 4.5; });
  double accent_l = to_hsla(d.accent).l;

  Hsla light = to_hsla(d.accent_light);
  d.accent_light = from_hsl(hue, light.s, std::min(std::max<double>(light.l, accent_l + 0.08), 0.92));
  Hsla darker = to_hsla(d.accent_dark);
  d.accent_dark = from_hsl(hue, darker.s, std::max(std::min<double>(darker.l, accent_l - 0.12), 0.05));

  Hsla link = to_hsla(d.link);
  const std::array<Rgb, 5> under = {d.background, d.panel_flat, d.raised_flat, d.raised_edge, d.sunken};
  d.link = search_lightness(hue, link.s, link.l, d.dark ? 0.01 : -0.01, [&under](Rgb c) {
    for (Rgb u : under)
      if (contrast_ratio(c, u) < 3.2) return false;
    return true;
  });
  return d;
}

AccentBlock accent_block(Rgb accent, float glass, float blur) {
  AccentBlock b;
  b.accent = accent;
  b.accent_soft = mix_oklab(accent, white, 0.52);
  b.accent_deep = mix_oklab(accent, deep, 0.1);
  b.on_accent = contrast_ratio(accent, dark_ink) > contrast_ratio(accent, white) ? dark_ink : white;
  double g = glass, f = (1.0 - g) * 0.22;
  b.tint = tint_over_white(b.accent_deep, f, g);
  b.tint_opacity = static_cast<float>(g + f);
  b.glass = glass;
  b.blur = blur;
  b.glass_surfaces = false;
  return b;
}

const AccentBlock& default_accent_block() {
  static const AccentBlock block = accent_block(rgb(0x6B4BFF), 0.06f, 24.0f);
  return block;
}

std::string_view to_string(Swatch swatch) {
  static constexpr std::array<std::string_view, swatch_count> names = {
      "background", "raised_flat", "raised_edge",      "panel_flat",    "panel_edge",    "text",    "text_secondary",
      "text_muted", "link",        "on_accent",        "danger",        "success",       "warning", "background_deep",
      "panel_fill", "raised_fill", "raised_edge_fill", "raised_strong", "sunken",        "border",  "shade",
      "separator",  "accent",      "accent_light",     "accent_dark",   "on_accent_fill"};
  auto i = static_cast<std::size_t>(swatch);
  CORVANE_ASSERT(i < swatch_count, "no such swatch");
  return names[i];
}

ThemePalette palette_from_colors(const DerivedColors& d, const ThemeColors& set, const Accent& accent) {
  ThemePalette p;
  p.accent_setting = accent;
  p.override_colour = std::nullopt;
  p.colors = set;
  p.accent = default_accent_block();
  const std::array<Rgb, swatch_count> sources = {
      d.background, d.raised_flat, d.raised_edge,  d.panel_flat,    d.panel_edge, d.text,    d.text_secondary,
      d.text_muted, d.link,        d.on_accent,    d.danger,        d.success,    d.warning, d.background_deep,
      d.panel_flat, d.raised_flat, d.raised_edge,  d.raised_strong, d.sunken,     d.border,  d.shade,
      d.separator,  d.accent,      d.accent_light, d.accent_dark,   d.on_accent};
  for (std::size_t i = 0; i < swatch_count; ++i) p.swatches[i] = to_hsla(sources[i]);
  p.dark = d.dark;
  p.glass = false;
  p.tinted_glass = true;
  return p;
}

ThemePalette accent_shades(const ThemePalette& solid, const Accent& accent) {
  ThemePalette p = solid;
  const bool dark = solid.dark;
  Rgb shade;
  if (dark) {
    p.accent = accent_block(accent_colour(accent), 0.06f, 24.0f);
    shade = p.accent.accent_soft;
  } else {
    p.accent = light_block(accent_colour(accent), 0.06f, 24.0f);
    shade = p.accent.accent;
  }
  auto ink = [dark](float o) { return ink_color_for(dark, o); };
  p[Swatch::raised_flat] = ink(0.06f);
  p[Swatch::raised_edge] = ink(0.08f);
  p[Swatch::panel_edge] = ink(0.08f);
  p[Swatch::text] = ink(1.0f);
  p[Swatch::text_secondary] = ink(0.75f);
  p[Swatch::text_muted] = ink(0.55f);
  p[Swatch::panel_fill] = ink(0.04f);
  p[Swatch::raised_fill] = ink(0.06f);
  p[Swatch::raised_edge_fill] = ink(0.08f);
  p[Swatch::sunken] = ink(0.07f);
  p[Swatch::link] = to_hsla(shade);
  p[Swatch::on_accent] = to_hsla(p.accent.on_accent);
  p[Swatch::danger] = to_hsla(dark ? rgb(0xFF8A8A) : rgb(0xDC2626));
  p[Swatch::success] = to_hsla(dark ? rgb(0x4ADE80) : rgb(0x15803D));
  p[Swatch::warning] = to_hsla(dark ? rgb(0xF2C46B) : rgb(0xB45309));
  p[Swatch::accent] = to_hsla(p.accent.accent);
  p[Swatch::on_accent_fill] = to_hsla(p.accent.on_accent);
  for (Swatch s : {Swatch::raised_strong, Swatch::border, Swatch::shade, Swatch::separator, Swatch::accent_light,
                   Swatch::accent_dark})
    p[s] = Hsla{};
  p.accent_setting = accent;
  p.glass = true;
  return p;
}

ThemePalette finish_palette(ThemePalette p, float glass, float blur) {
  const bool surfaces = p.accent.glass_surfaces;
  const Rgb accent = p.accent.accent;
  p.accent = p.dark ? accent_block(accent, glass, blur) : light_block(accent, glass, blur);
  const double g = glass, f = (1.0 - g) * 0.85;
  if (surfaces) {
    p.accent.tint = tint_over_white(p.colors.panel, f, g);
    p.accent.tint_opacity = static_cast<float>(g + f);
    p.accent.glass_surfaces = true;
  } else if (!p.dark) {
    // The builder's tint stands.
  } else if (p.tinted_glass) {
    p.accent.tint = tint_over_white(p.accent.accent_deep, f, g);
    p.accent.tint_opacity = static_cast<float>(g + f);
  } else {
    p.accent.tint = p.colors.panel;
    p.accent.tint_opacity = 1.0f;
  }
  return p;
}

}  // namespace corvane::themes
