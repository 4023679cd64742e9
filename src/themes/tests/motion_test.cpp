#include "themes/motion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace corvane::themes {
namespace {

TEST(Motion, EveryPresetStartsAndEndsExactly) {
  ASSERT_EQ(motion_presets().size(), 9u);
  for (const auto& p : motion_presets()) {
    EXPECT_EQ(ease(p, 0.0f), 0.0f) << p.name;
    EXPECT_EQ(ease(p, 1.0f), 1.0f) << p.name;
    // Outside 0..1 is clamped.
    EXPECT_EQ(ease(p, -0.5f), 0.0f) << p.name;
    EXPECT_EQ(ease(p, 3.0f), 1.0f) << p.name;
    EXPECT_EQ(ease(p, std::numeric_limits<float>::quiet_NaN()), 0.0f) << p.name;
    // In between it moves forward from 0 and ends near 1.
    EXPECT_GT(ease(p, 0.5f), 0.0f) << p.name;
    EXPECT_NEAR(ease(p, 0.999f), 1.0f, 0.01f) << p.name;
  }
}

TEST(Motion, MatchesTheCurve) {
  // At the x of a curve parameter the easing gives that parameter's y.
  const MotionPreset& p = quick;
  const float m = 0.3f, u = 1 - m;
  const float x = 3 * u * u * m * p.x1 + 3 * u * m * m * p.x2 + m * m * m;
  const float y = 3 * u * u * m * p.y1 + 3 * u * m * m * p.y2 + m * m * m;
  EXPECT_NEAR(ease(p, x), y, 1e-5f);
}

TEST(Motion, OvershootingPresetsPassTheEndNearTheEnd) {
  for (const MotionPreset* p : {&spring, &seg_slide, &rail}) {
    float peak = 0, at = 0;
    for (int i = 1; i < 100; ++i) {
      float t = i / 100.0f, v = ease(*p, t);
      if (v > peak) peak = v, at = t;
    }
    EXPECT_GT(peak, 1.0f) << p->name;
    EXPECT_GT(at, 0.5f) << p->name;
  }
  for (const MotionPreset* p : {&quick, &slide, &pop, &page, &move, &sheen})
    for (int i = 1; i < 100; ++i) EXPECT_LE(ease(*p, i / 100.0f), 1.0f) << p->name;
}

TEST(Motion, WithoutMotionEveryEasingShowsTheEnd) {
  for (const auto& p : motion_presets()) {
    auto off = easing(p, false);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) EXPECT_EQ(off(t), 1.0f) << p.name;
    auto on = easing(p, true);
    EXPECT_EQ(on(0.0f), 0.0f) << p.name;
    EXPECT_EQ(on(0.4f), ease(p, 0.4f)) << p.name;
  }
}

}  // namespace
}  // namespace corvane::themes
