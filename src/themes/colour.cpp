#include "themes/colour.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane::themes {
namespace {

std::uint8_t byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

double linear(std::uint8_t c) {
  double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double encoded(double v) {
  v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return std::clamp(v, 0.0, 1.0);
}

using Lab = std::array<double, 3>;

Lab to_oklab(Rgb c) {
  double r = linear(c.r), g = linear(c.g), b = linear(c.b);
  double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Rgb from_oklab(const Lab& lab) {
  double l = lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2];
  double m = lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2];
  double s = lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2];
  l = l * l * l, m = m * m * m, s = s * s * s;
  double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  double b = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
  return {byte(encoded(r) * 255.0), byte(encoded(g) * 255.0), byte(encoded(b) * 255.0)};
}

double luminance(Rgb c) {
  auto lin = [](std::uint8_t v) {
    double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

}  // namespace

Hsla to_hsla(Rgb c) {
  float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
  float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  float l = (mx + mn) / 2.0f;
  float s = 0;
  if (l != 0.0f && l != 1.0f) s = l < 0.5f ? d / (2.0f * l) : d / (2.0f - 2.0f * l);
  float h = 0;
  if (d != 0.0f) {
    if (mx == r) {
      h = std::fmod((g - b) / d, 6.0f);
      if (h < 0) h += 6.0f;
      h /= 6.0f;
    } else if (mx == g) {
      h = ((b - r) / d + 2.0f) / 6.0f;
    } else {
      h = ((r - g) / d + 4.0f) / 6.0f;
    }
  }
  return {h, s, l, 1.0f};
}

Hsla with_opacity(Hsla c, float opacity) {
  // NaN counts as nothing shown.
  float o = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
  c.a *= o;
  return c;
}

Rgb hue_chroma(double hue_degrees, double c, double m) {
  double h = std::isfinite(hue_degrees) ? std::fmod(hue_degrees, 360.0) : 0.0;
  if (h < 0) h += 360.0;
  double hp = h / 60.0;
  double x = c * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hp) % 6) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  auto ch = [m](double v) { return byte(std::clamp(v + m, 0.0, 1.0) * 255.0); };
  return {ch(r), ch(g), ch(b)};
}

Rgb from_hsl(double hue_degrees, double s, double l) {
  double c = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
  return hue_chroma(hue_degrees, c, l - c / 2.0);
}

double contrast_ratio(Rgb a, Rgb b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb mix_oklab(Rgb a, Rgb b, double t) {
  Lab x = to_oklab(a), y = to_oklab(b);
  return from_oklab({t * x[0] + (1 - t) * y[0], t * x[1] + (1 - t) * y[1], t * x[2] + (1 - t) * y[2]});
}

Rgb mix_rgb(Rgb base, Rgb colour, double t) {
  auto ch = [t](std::uint8_t b, std::uint8_t c) { return byte(b * (1.0 - t) + c * t); };
  return {ch(base.r, colour.r), ch(base.g, colour.g), ch(base.b, colour.b)};
}

Rgb scale(Rgb c, double f) { return {byte(c.r * f), byte(c.g * f), byte(c.b * f)}; }

Rgb tint_over_white(Rgb c, double f, double g) {
  auto ch = [f, g](std::uint8_t v) { return byte((255.0 * g + f * v) / (g + f)); };
  return {ch(c.r), ch(c.g), ch(c.b)};
}

}  // namespace corvane::themes
