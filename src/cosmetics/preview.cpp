#include "cosmetics/preview.hpp"

#include <cmath>

namespace corvane::cosmetics::preview {

Quat quat_from_euler(float alpha, float beta, float gamma) {
  const float sa = std::sin(alpha / 2), ca = std::cos(alpha / 2);
  const float sb = std::sin(beta / 2), cb = std::cos(beta / 2);
  const float sg = std::sin(gamma / 2), cg = std::cos(gamma / 2);
  return Quat{cb * ca * sg - sb * cg * sa, cb * sg * sa + sb * cg * ca, cb * cg * sa - sb * ca * sg,
              cb * cg * ca + sb * sg * sa};
}

Angles quat_to_euler(const Quat& q) {
  const float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  const float m01 = 2 * (q.x * q.y - q.w * q.z);
  const float m10 = 2 * (q.x * q.y + q.w * q.z);
  const float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  const float m20 = 2 * (q.x * q.z - q.w * q.y);
  const float m21 = 2 * (q.y * q.z + q.w * q.x);
  const float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  const float s = std::sqrt(m21 * m21 + m22 * m22);
  // 16 times single precision's machine epsilon.
  constexpr float singular = 1.9073486e-6f;
  if (s > singular) return Angles{std::atan2(m10, m00), std::atan2(-m20, s), std::atan2(m21, m22)};
  return Angles{std::atan2(-m01, m11), std::atan2(-m20, s), 0};
}

}  // namespace corvane::cosmetics::preview
