#include "themes/resolve.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "corvane/base/text.hpp"
#include "themes/catalogue.hpp"

namespace corvane::themes {
namespace {

ThemePalette solid(const ThemeColors& set, const Accent& accent) {
  return palette_from_colors(apply_accent_hue(accent, derive_colors(set)), set, accent);
}

ThemePalette resolve_with(const Look& look, bool dark) {
  const Accent& accent = look.accent;
  ThemePalette p = accent_shades(solid(dark ? dark_colors() : light_colors(), accent), accent);

  if (const NamedTheme* named = look.theme ? named_theme(*look.theme) : nullptr) {
    const ThemeColors& set = named->colors;
    if (named->kind == 3) {
      // Kept solid: the classic swatches, with the saved accent in the block.
      ThemePalette q = solid(set, accent);
      q.accent = accent_block(accent_colour(accent), p.accent.glass, p.accent.blur);
      p = q;
    } else {
      ThemePalette q = accent_shades(solid(set, accent), accent);
      if (named->kind == 1 && q.dark) q.override_colour = mix_rgb(set.panel, set.edge, set.edge_opacity);
      if (named->kind == 1 || named->kind == 2) {
        q.tinted_glass = false;
        q.accent.glass_surfaces = true;
      }
      p = q;
    }
  }

  if (look.performance) {
    p.colors.effect.kind = 0;
    p.accent.glass_surfaces = false;
  }
  return finish_palette(p, glass_amount(look.glass), blur_radius(look.blur));
}

}  // namespace

std::optional<bool> appearance_override(std::optional<bool> saved_dark) {
  const char* raw = std::getenv("CORVANE_LAUNCHER_APPEARANCE");
  if (raw && text::valid_utf8(raw)) {
    std::string_view value = raw;
    if (value == "dark") return true;
    if (value == "light") return false;
  }
  return saved_dark;
}

float glass_amount(std::optional<double> glass) {
  if (!glass || !std::isfinite(*glass)) return 0.06f;
  return static_cast<float>(std::clamp(*glass, 0.0, 16.0) / 100.0);
}

float blur_radius(std::optional<double> blur) {
  if (!blur || !std::isfinite(*blur)) return 24.0f;
  return static_cast<float>(std::clamp(*blur, 0.0, 48.0));
}

// Unknown counts as dark.
ThemePalette resolve_theme(const Look& look, platform::ColourScheme system) {
  auto chosen = appearance_override(look.dark);
  return resolve_with(look, chosen ? *chosen : system != platform::ColourScheme::light);
}

ThemePalette resolve_theme(const Look& look) {
  auto chosen = appearance_override(look.dark);
  return resolve_with(look, chosen ? *chosen : platform::colour_scheme() != platform::ColourScheme::light);
}

}  // namespace corvane::themes
