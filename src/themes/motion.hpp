#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace corvane::themes {

// A named timing curve: a cubic Bezier from (0, 0) to (1, 1) and a length.
struct MotionPreset {
  std::string_view name;
  std::uint64_t duration_ms = 0;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

inline constexpr MotionPreset quick{"quick", 150, 0.4f, 0.0f, 0.2f, 1.0f};
inline constexpr MotionPreset slide{"slide", 200, 0.4f, 0.0f, 0.2f, 1.0f};
inline constexpr MotionPreset pop{"pop", 200, 0.2f, 0.7f, 0.2f, 1.0f};
inline constexpr MotionPreset page{"page", 260, 0.2f, 0.7f, 0.2f, 1.0f};
// y2 above 1: these overshoot the end slightly and settle back.
inline constexpr MotionPreset spring{"spring", 260, 0.22f, 0.9f, 0.3f, 1.24f};
inline constexpr MotionPreset seg_slide{"seg-slide", 280, 0.22f, 0.9f, 0.3f, 1.12f};
inline constexpr MotionPreset move{"move", 240, 0.23f, 1.0f, 0.32f, 1.0f};
inline constexpr MotionPreset rail{"rail", 320, 0.22f, 0.9f, 0.3f, 1.08f};
inline constexpr MotionPreset sheen{"sheen", 750, 0.3f, 0.7f, 0.2f, 1.0f};

std::span<const MotionPreset> motion_presets();

// The eased value at progress t (clamped to 0..1); 0 and 1 map to themselves exactly.
float ease(const MotionPreset& preset, float t);
// The easing an animation built from the preset uses: with motion not allowed, 1 for every
// t, so the end state shows at once.
std::function<float(float)> easing(const MotionPreset& preset, bool motion_allowed);

}  // namespace corvane::themes
