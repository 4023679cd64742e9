#pragma once

// Rotation angles of the cosmetics preview: a part's three stored angles and the unit
// quaternion the preview animates, in the one order Z-Y-X (Rz(alpha) * Ry(beta) * Rx(gamma)).

namespace corvane::cosmetics::preview {

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

// alpha about Z, beta about Y, gamma about X, in radians.
struct Angles {
  float alpha = 0, beta = 0, gamma = 0;
};

Quat quat_from_euler(float alpha, float beta, float gamma);
// At beta = +-90 degrees only alpha - gamma (or alpha + gamma) is defined: gamma is then 0.
Angles quat_to_euler(const Quat& q);

}  // namespace corvane::cosmetics::preview
