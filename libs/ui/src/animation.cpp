#include <corvane/ui/animation.hpp>
#include <corvane/ui/window.hpp>

namespace corvane::ui {
namespace {

class AnimationView final : public View {
 public:
  AnimationView(ElementId id, Element child, Animation animation, std::function<Element(Element, float)> animate)
      : id_(std::move(id)), child_(std::move(child)), animation_(std::move(animation)), animate_(std::move(animate)) {}
  Element render(Window& window) override { return animate_(child_, window.animation_progress(id_, animation_)); }

 private:
  ElementId id_;
  Element child_;
  Animation animation_;
  std::function<Element(Element, float)> animate_;
};

}  // namespace

Element with_animation(ElementId id, Element child, Animation animation,
                       std::function<Element(Element, float)> animate) {
  Element e(ElementKind::view);
  e.view_ = std::make_shared<AnimationView>(std::move(id), std::move(child), std::move(animation), std::move(animate));
  return e;
}

}  // namespace corvane::ui
