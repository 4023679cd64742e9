#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "themes/colour.hpp"
#include "themes/themes.hpp"

namespace corvane::themes {

// One scenery slot of the backdrop: kind 0 is none.
struct SceneSlot {
  std::uint32_t kind = 0;
  std::array<Rgb, 3> colours{};
  bool operator==(const SceneSlot&) const = default;
};

// A colour set: what the backdrop paints and what the window's colours are derived from.
struct ThemeColors {
  SceneSlot landscape;
  SceneSlot effect;
  std::array<Rgb, 3> glow{};
  std::array<Rgb, 10> scene{};
  std::array<Rgb, 6> sky{};  // from the top of the sky downward
  Rgb background, background_deep;
  Rgb panel;
  float panel_opacity = 0;
  Rgb raised;
  float raised_opacity = 0;
  Rgb edge;
  float edge_opacity = 0;
  float edge_mix = 0;
  Rgb text, text_secondary, text_muted;
  Rgb accent, link, on_accent;
  Rgb success, warning, danger;
  bool dark = false;
  bool operator==(const ThemeColors&) const = default;
};

const ThemeColors& light_colors();
const ThemeColors& dark_colors();

// The solid colours computed from a set, one per classic swatch source.
struct DerivedColors {
  Rgb background, background_deep;
  Rgb panel_flat, raised_flat, raised_edge, raised_strong, sunken, border, shade, separator, panel_edge;
  Rgb text, text_secondary, text_muted;
  Rgb link, accent, accent_light, accent_dark, on_accent;
  Rgb danger, success, warning;
  bool dark = false;
  bool operator==(const DerivedColors&) const = default;
};

DerivedColors derive_colors(const ThemeColors& set);
// With a hue in the accent: the accent colours take that hue, keeping text on the accent at
// 4.5:1 and the link at 3.2:1 against the surfaces it sits on. Without one, unchanged.
DerivedColors apply_accent_hue(const Accent& accent, DerivedColors colors);

// The accent and what is computed from it.
struct AccentBlock {
  Rgb accent, accent_soft, accent_deep, on_accent;
  Rgb tint;
  float tint_opacity = 0;
  float glass = 0;
  float blur = 0;
  bool glass_surfaces = false;
  bool operator==(const AccentBlock&) const = default;
};

AccentBlock accent_block(Rgb accent, float glass, float blur);
// #6B4BFF with glass 0.06 and blur 24.
const AccentBlock& default_accent_block();

enum class Swatch : std::size_t {
  background,
  raised_flat,
  raised_edge,
  panel_flat,
  panel_edge,
  text,
  text_secondary,
  text_muted,
  link,
  on_accent,
  danger,
  success,
  warning,
  background_deep,
  panel_fill,
  raised_fill,
  raised_edge_fill,
  raised_strong,
  sunken,
  border,
  shade,
  separator,
  accent,
  accent_light,
  accent_dark,
  on_accent_fill,
};
inline constexpr std::size_t swatch_count = 26;
std::string_view to_string(Swatch swatch);

// The resolved look that the window paints with.
struct ThemePalette {
  Accent accent_setting;
  std::optional<Rgb> override_colour;
  ThemeColors colors;
  AccentBlock accent;
  std::array<Hsla, swatch_count> swatches{};
  bool dark = false;
  bool glass = false;
  bool tinted_glass = false;

  const Hsla& operator[](Swatch s) const { return swatches[static_cast<std::size_t>(s)]; }
  Hsla& operator[](Swatch s) { return swatches[static_cast<std::size_t>(s)]; }
  bool operator==(const ThemePalette&) const = default;
};

// The solid palette: every swatch the opaque colour of its source, the default accent block.
ThemePalette palette_from_colors(const DerivedColors& derived, const ThemeColors& set, const Accent& accent);
// The glass palette: ink tints, the accent block of the saved accent, fixed status colours.
ThemePalette accent_shades(const ThemePalette& solid, const Accent& accent);
// Applies the glass amount (0..0.16) and blur radius to the accent block and picks the tint.
ThemePalette finish_palette(ThemePalette palette, float glass, float blur);

}  // namespace corvane::themes
