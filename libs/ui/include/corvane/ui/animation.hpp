#pragma once

#include <corvane/base/clock.hpp>
#include <corvane/ui/element.hpp>

#include <functional>

namespace corvane::ui {

using Easing = std::function<float(float)>;
inline float linear(float t) { return t; }

struct Animation {
  Clock::Duration duration;
  Easing easing = linear;
  bool repeat = false;
};

// The element that `animate` makes from `child` at the eased progress (0 to 1) of the
// animation. The progress belongs to the full id: an element with a new id starts from 0, and
// one that keeps its id keeps its end state once the animation is over. While it runs the
// window asks for animation frames. Under the window's reduced motion it shows the end state.
Element with_animation(ElementId id, Element child, Animation animation,
                       std::function<Element(Element, float)> animate);

}  // namespace corvane::ui
