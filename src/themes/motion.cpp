#include "themes/motion.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane::themes {
namespace {

constexpr std::array<MotionPreset, 9> presets = {quick, slide, pop, page, spring, seg_slide, move, rail, sheen};

float bezier(float m, float p1, float p2) {
  float u = 1.0f - m;
  return 3.0f * u * u * m * p1 + 3.0f * u * m * m * p2 + m * m * m;
}

}  // namespace

std::span<const MotionPreset> motion_presets() { return presets; }

float ease(const MotionPreset& p, float t) {
  if (std::isnan(t)) t = 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  if (t == 0.0f || t == 1.0f) return t;
  float low = 0.0f, high = 1.0f;
  for (int i = 0; i < 24; ++i) {
    float m = (low + high) / 2.0f;
    if (t > bezier(m, p.x1, p.x2))
      low = m;
    else
      high = m;
  }
  return bezier((low + high) / 2.0f, p.y1, p.y2);
}

std::function<float(float)> easing(const MotionPreset& preset, bool motion_allowed) {
  if (!motion_allowed) return [](float) { return 1.0f; };
  return [preset](float t) { return ease(preset, t); };
}

}  // namespace corvane::themes
