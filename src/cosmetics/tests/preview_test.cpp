#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cosmetics/preview.hpp"

namespace corvane::cosmetics::preview {
namespace {

constexpr float degrees = std::numbers::pi_v<float> / 180;
constexpr float tolerance = 2e-3f;

// The difference of two angles as a turn between them: -180 and 180 degrees are one angle.
float turn_between(float a, float b) {
  return std::remainder(a - b, 2 * std::numbers::pi_v<float>);
}

TEST(PreviewAngles, ZeroAnglesAndIdentity) {
  const auto q = quat_from_euler(0, 0, 0);
  EXPECT_EQ(q.x, 0);
  EXPECT_EQ(q.y, 0);
  EXPECT_EQ(q.z, 0);
  EXPECT_EQ(q.w, 1);
  const auto a = quat_to_euler(Quat{});
  EXPECT_EQ(a.alpha, 0);
  EXPECT_EQ(a.beta, 0);
  EXPECT_EQ(a.gamma, 0);
}

TEST(PreviewAngles, SingleAxisTurnsAreTheirHalfAngleQuaternions) {
  // 90 degrees about Z, then about Y, then about X.
  const float h = std::sqrt(0.5f);
  struct Case {
    float alpha, beta, gamma;
    Quat expected;
  } cases[] = {{90 * degrees, 0, 0, {0, 0, h, h}}, {0, 90 * degrees, 0, {0, h, 0, h}}, {0, 0, 90 * degrees, {h, 0, 0, h}}};
  for (const auto& c : cases) {
    const auto q = quat_from_euler(c.alpha, c.beta, c.gamma);
    EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(q.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(q.z, c.expected.z, 1e-6f);
    EXPECT_NEAR(q.w, c.expected.w, 1e-6f);
  }
}

TEST(PreviewAngles, RoundTripsAwayFromTheSingularity) {
  for (float alpha : {-179.0f, -90.0f, -30.0f, 0.0f, 45.0f, 120.0f, 180.0f})
    for (float beta : {-89.0f, -60.0f, 0.0f, 10.0f, 89.0f})
      for (float gamma : {-150.0f, -5.0f, 0.0f, 33.0f, 179.0f}) {
        SCOPED_TRACE(::testing::Message() << alpha << " " << beta << " " << gamma);
        const auto a = quat_to_euler(quat_from_euler(alpha * degrees, beta * degrees, gamma * degrees));
        EXPECT_NEAR(turn_between(a.alpha, alpha * degrees), 0, tolerance);
        EXPECT_NEAR(a.beta, beta * degrees, tolerance);
        EXPECT_NEAR(turn_between(a.gamma, gamma * degrees), 0, tolerance);
      }
}

TEST(PreviewAngles, AtNinetyDegreesGammaFoldsIntoAlpha) {
  auto a = quat_to_euler(quat_from_euler(50 * degrees, 90 * degrees, 20 * degrees));
  EXPECT_EQ(a.gamma, 0);
  EXPECT_NEAR(a.beta, 90 * degrees, tolerance);
  EXPECT_NEAR(a.alpha, 30 * degrees, tolerance);
  a = quat_to_euler(quat_from_euler(50 * degrees, -90 * degrees, 20 * degrees));
  EXPECT_EQ(a.gamma, 0);
  EXPECT_NEAR(a.beta, -90 * degrees, tolerance);
  EXPECT_NEAR(a.alpha, 70 * degrees, tolerance);
}

}  // namespace
}  // namespace corvane::cosmetics::preview
