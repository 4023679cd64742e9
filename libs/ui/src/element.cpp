#include <corvane/ui/element.hpp>

#include <atomic>

namespace corvane::ui {

Element& Element::child(std::string content) & { return child(text(std::move(content))); }

Element& Element::child(std::shared_ptr<View> view) & {
  Element e(ElementKind::view);
  e.view_ = std::move(view);
  return child(std::move(e));
}

Element text(std::string content) {
  Element e(ElementKind::text);
  e.text_ = std::move(content);
  return e;
}

Element svg(std::string path) {
  Element e(ElementKind::svg);
  e.text_ = std::move(path);
  return e;
}

Element img(ImageRef image) {
  Element e(ElementKind::image);
  e.image_ = std::move(image);
  return e;
}

Element canvas(CanvasPrepaint prepaint, CanvasPaintFn paint) {
  Element e(ElementKind::canvas);
  e.prepaint_ = std::move(prepaint);
  e.paint_ = std::move(paint);
  return e;
}

Image::Image(int width, int height, Alpha alpha, std::vector<std::uint8_t> bgra)
    : width_(width), height_(height), alpha_(alpha), bgra_(std::move(bgra)) {
  static std::atomic<std::uint64_t> next{1};
  id_ = next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace corvane::ui

namespace corvane::ui {

Element deferred(Element child, int priority) { return std::move(child).with_priority(priority); }

Element anchored(Point position) {
  Element e = div().absolute();
  e.ia_.anchor = position;
  return e;
}

}  // namespace corvane::ui
