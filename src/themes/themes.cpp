#include "themes/themes.hpp"

#include "themes/catalogue.hpp"
#include "themes/colour.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace corvane::themes {
namespace {

constexpr Rgb violet_rgb{0x6b, 0x4b, 0xff};

struct Preset {
  std::string_view name;
  float hue;
  Rgb rgb;
};

constexpr std::array<Preset, 6> presets = {{
    {"blue", 212.0f, {0x25, 0x63, 0xeb}},
    {"teal", 176.0f, {0x0f, 0x76, 0x6e}},
    {"green", 140.0f, {0x15, 0x80, 0x3d}},
    {"amber", 36.0f, {0xc2, 0x41, 0x0c}},
    {"red", 356.0f, {0xdc, 0x26, 0x26}},
    {"pink", 322.0f, {0xbe, 0x18, 0x5d}},
}};

float wrap_degrees(float h) {
  float r = std::fmod(h, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r = 0.0f;  // a tiny negative value rounds up to 360
  return r + 0.0f;            // no negative zero
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

Rgb accent_colour(const Accent& accent) {
  if (accent.colour) return *accent.colour;
  if (!accent.hue) return violet_rgb;
  float h = *accent.hue;
  for (const auto& p : presets)
    if (p.hue == h) return p.rgb;
  return hue_chroma(h, 180.0 / 255.0, 75.0 / 255.0);
}

Rgb hue_to_rgb(float hue) { return hue_chroma(hue, 0.558, 0.271); }

Accent accent_from_rgb(Rgb rgb) {
  if (rgb == violet_rgb) return {};
  for (const auto& p : presets)
    if (p.rgb == rgb) return Accent{p.hue, std::nullopt};
  float r = rgb.r / 255.0f, g = rgb.g / 255.0f, b = rgb.b / 255.0f;
  float mx = std::max({r, g, b}), mn = std::min({r, g, b}), chroma = mx - mn;
  float h = 0;
  if (chroma > 0) {
    if (mx == r)
      h = (g - b) / chroma + (g < b ? 6.0f : 0.0f);
    else if (mx == g)
      h = (b - r) / chroma + 2.0f;
    else
      h = (r - g) / chroma + 4.0f;
  }
  return Accent{h * 60.0f, rgb};
}

std::expected<Accent, std::string> parse_colour(std::string_view given) {
  auto refuse = [&] { return std::unexpected(fmt::format("{}: a colour name or a hue in degrees", given)); };
  std::string_view t = given;
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  std::string s(t);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (s.starts_with('#')) {
    if (s.size() != 7) return refuse();
    std::uint8_t v[3];
    for (int i = 0; i < 3; ++i) {
      int hi = hex_digit(s[1 + 2 * i]), lo = hex_digit(s[2 + 2 * i]);
      if (hi < 0 || lo < 0) return refuse();
      v[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return accent_from_rgb({v[0], v[1], v[2]});
  }
  if (s == "violet" || s == "purple" || s == "default") return Accent{};
  for (const auto& p : presets)
    if (s == p.name) return Accent{p.hue, std::nullopt};
  // A decimal number of degrees; a leading '+' is accepted like any number reader does.
  std::string_view num = s;
  if (num.starts_with('+')) {
    num.remove_prefix(1);
    if (num.starts_with('-')) return refuse();
  }
  if (num.empty()) return refuse();
  float value = 0;
  auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != num.data() + num.size() || !std::isfinite(value)) return refuse();
  return Accent{wrap_degrees(value), std::nullopt};
}

std::string format_colour(const Accent& accent) {
  if (accent.colour) return fmt::format("#{:02x}{:02x}{:02x}", accent.colour->r, accent.colour->g, accent.colour->b);
  if (!accent.hue) return "violet";
  for (const auto& p : presets)
    if (p.hue == *accent.hue) return std::string(p.name);
  return fmt::format("{}", *accent.hue);
}

Accent accent_for_theme(std::optional<std::string_view> theme, const std::map<std::string, Accent>& theme_accents) {
  const NamedTheme* found = theme ? named_theme(*theme) : nullptr;
  std::string key = found ? std::string(found->name) : std::string("corvane");
  if (auto it = theme_accents.find(key); it != theme_accents.end()) return it->second;
  if (!found) return {};
  if (found->accent_colour) return accent_from_rgb(*found->accent_colour);
  return Accent{wrap_degrees(found->accent_hue), std::nullopt};
}

}  // namespace corvane::themes
