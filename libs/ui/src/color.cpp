#include <corvane/ui/color.hpp>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

Hsla Hsla::opacity(float factor) const { return {h, s, l, a * std::clamp(factor, 0.f, 1.f)}; }

Hsla hsla(float h, float s, float l, float a) { return {h, s, l, a}; }

Hsla rgb(std::uint32_t v) {
  return to_hsla({float((v >> 16) & 0xFF) / 255.f, float((v >> 8) & 0xFF) / 255.f, float(v & 0xFF) / 255.f, 1});
}

Hsla rgba(std::uint32_t v) {
  Hsla c = rgb(v >> 8);
  c.a = float(v & 0xFF) / 255.f;
  return c;
}

Hsla to_hsla(Rgba c) {
  float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
  float l = (mx + mn) / 2;
  float s = (l == 0 || l == 1) ? 0 : (l < 0.5f ? d / (2 * l) : d / (2 - 2 * l));
  float h = 0;
  if (d != 0) {
    if (mx == c.r) {
      h = std::fmod((c.g - c.b) / d, 6.f);
      if (h < 0) h += 6;
      h /= 6;
    } else if (mx == c.g) {
      h = ((c.b - c.r) / d + 2) / 6;
    } else {
      h = ((c.r - c.g) / d + 4) / 6;
    }
  }
  return {h, s, l, c.a};
}

Rgba to_rgba(Hsla c) {
  float h = c.h - std::floor(c.h);
  float q = c.l < 0.5f ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
  float p = 2 * c.l - q;
  auto channel = [&](float t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.f / 6) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.f / 3) return p + (q - p) * (2.f / 3 - t) * 6;
    return p;
  };
  if (c.s == 0) return {c.l, c.l, c.l, c.a};
  return {channel(h + 1.f / 3), channel(h), channel(h - 1.f / 3), c.a};
}

}  // namespace corvane::ui
