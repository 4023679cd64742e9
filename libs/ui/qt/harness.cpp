#include <corvane/ui/testing/harness.hpp>

#include "application.hpp"
#include "qpainter_painter.hpp"
#include "text_system.hpp"

#include <QImage>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace corvane::ui::testing {

struct Harness::Impl {
  qt::QtTextSystem text;
  QImage target;
};

Harness::Harness(float width, float height, float scale) : width_(width), height_(height), scale_(scale) {
  qt::ensure_application(true);
  impl_ = std::make_unique<Impl>();
  window_ = std::make_unique<Window>(Size{width, height}, scale, impl_->text);
}

Harness::~Harness() = default;

TextSystem& Harness::text_system() { return impl_->text; }

const Node& Harness::find(const ElementId& id) const {
  auto i = window_->find(id);
  if (!i) throw std::out_of_range("no element with the id " + id.to_string());
  return window_->nodes()[std::size_t(*i)];
}

std::vector<const Node*> Harness::children(const Node& node) const {
  std::vector<const Node*> out;
  for (int c : node.children) out.push_back(&window_->nodes()[std::size_t(c)]);
  return out;
}

std::vector<std::string> Harness::texts(const Node* under) const {
  std::vector<std::string> out;
  const auto& nodes = window_->nodes();
  if (nodes.empty()) return out;
  std::function<void(const Node&)> walk = [&](const Node& n) {
    if (n.element->kind() == ElementKind::text) out.push_back(n.element->text_content());
    for (int c : n.children) walk(nodes[std::size_t(c)]);
  };
  walk(under ? *under : nodes.front());
  return out;
}

namespace {

QImage render(Window& window, float width, float height, float scale) {
  QImage image(int(std::ceil(width * scale)), int(std::ceil(height * scale)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    qt::QPainterPainter painter(image, scale);
    window.paint(painter);
  }
  return image;
}

}  // namespace

std::vector<std::uint8_t> Harness::render_rgba(int* width, int* height) {
  QImage image = render(*window_, width_, height_, scale_).convertToFormat(QImage::Format_RGBA8888);
  if (width) *width = image.width();
  if (height) *height = image.height();
  std::vector<std::uint8_t> out;
  for (int y = 0; y < image.height(); ++y)
    out.insert(out.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 4);
  return out;
}

void Harness::paint_frame() {
  QImage& image = impl_->target;
  QSize size(int(std::ceil(width_ * scale_)), int(std::ceil(height_ * scale_)));
  if (image.size() != size) image = QImage(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  qt::QPainterPainter painter(image, scale_);
  window_->paint(painter);
}

void Harness::render_png(const std::filesystem::path& file) {
  QImage image = render(*window_, width_, height_, scale_);
  if (!image.save(QString::fromStdString(file.string()), "PNG"))
    throw std::runtime_error("could not write " + file.string());
}

GoldenResult Harness::compare_golden(const std::filesystem::path& golden, int channel_tolerance, double max_share) {
  QImage actual = render(*window_, width_, height_, scale_).convertToFormat(QImage::Format_RGBA8888);
  QString path = QString::fromStdString(golden.string());
  const char* update = std::getenv("CORVANE_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(golden.parent_path());
    actual.save(path, "PNG");
    return {true, "golden written"};
  }
  QImage expected;
  if (!expected.load(path)) return {false, "no golden at " + golden.string() + " (CORVANE_UPDATE_GOLDENS=1 makes it)"};
  expected = expected.convertToFormat(QImage::Format_RGBA8888);
  auto keep_actual = [&] {
    std::filesystem::path out = golden;
    out.replace_extension(".actual.png");
    actual.save(QString::fromStdString(out.string()), "PNG");
    return out.string();
  };
  if (expected.size() != actual.size())
    return {false, "size differs from the golden; rendering kept at " + keep_actual()};
  long differing = 0;
  int worst = 0;
  for (int y = 0; y < actual.height(); ++y) {
    const uchar* a = actual.constScanLine(y);
    const uchar* e = expected.constScanLine(y);
    for (int x = 0; x < actual.width() * 4; x += 4) {
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[x + c]) - int(e[x + c])));
      worst = std::max(worst, d);
      if (d > channel_tolerance) ++differing;
    }
  }
  double share = double(differing) / double(std::max(1, actual.width() * actual.height()));
  if (share > max_share)
    return {false, "differs from " + golden.string() + " in " + std::to_string(differing) + " pixels (largest " +
                       std::to_string(worst) + "); rendering kept at " + keep_actual()};
  return {true, {}};
}

}  // namespace corvane::ui::testing

// fontconfig keeps its caches for the life of the process, and libdbus its connection to the
// accessibility bus that Qt opens on a display; tests end with them still held.
// glib, OpenSSL and the dynamic loader keep state reachable only from thread-local storage.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libcrypto.so\n"
         "leak:ld-linux-x86-64.so.2\n";
}

// With Qt's plugins loaded, this glibc's table of dynamic thread-local blocks outgrows what the
// leak checker of GCC 12 can walk, and the check crashes at exit; it leaves thread-local storage
// out of its roots instead.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

#include "gl_window.hpp"

namespace corvane::ui::testing {

std::optional<std::vector<std::uint8_t>> Harness::render_rgba_opengl(const std::function<Element(Window&)>& render) {
  auto image = qt::render_with_opengl(render, window_->viewport(), window_->scale());
  if (!image) return std::nullopt;
  QImage rgba = image->convertToFormat(QImage::Format_RGBA8888);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < rgba.height(); ++y)
    out.insert(out.end(), rgba.constScanLine(y), rgba.constScanLine(y) + rgba.width() * 4);
  return out;
}

}  // namespace corvane::ui::testing

namespace corvane::ui::testing {

void Harness::before_input() {
  // Listeners that canvases register while painting belong to a painted frame.
  if (render_ && !window_->painted()) paint_frame();
}

void Harness::after_input() {
  window_->executor().run_until_idle();
  if (render_ && window_->frame_requested()) {
    window_->draw(render_);
    paint_frame();
  }
}

void Harness::move(Point to) {
  before_input();
  window_->dispatch(MouseMoveEvent{to, window_->pressed_button(), window_->modifiers()});
  after_input();
}

void Harness::mouse_down(Point at, MouseButton button) {
  if (window_->mouse_position() != at) move(at);
  before_input();
  window_->dispatch(MouseDownEvent{button, at, window_->modifiers(), 1});
  after_input();
}

void Harness::mouse_up(Point at, MouseButton button) {
  if (window_->mouse_position() != at) move(at);
  before_input();
  window_->dispatch(MouseUpEvent{button, at, window_->modifiers(), 1});
  after_input();
}

void Harness::click(Point at, MouseButton button) {
  mouse_down(at, button);
  mouse_up(at, button);
}

void Harness::key(std::string_view stroke) {
  auto parsed = Keystroke::parse(stroke);
  if (!parsed) throw std::invalid_argument(parsed.error());
  Keystroke k = *parsed;
  const Modifiers& m = k.modifiers;
  if (!m.control && !m.alt && !m.platform) {
    if (k.key.size() == 1)
      k.key_char = m.shift ? std::string(1, char(std::toupper(static_cast<unsigned char>(k.key[0])))) : k.key;
    else if (k.key == "space")
      k.key_char = std::string(1, ' ');
  }
  before_input();
  window_->dispatch(KeyDownEvent{k, false});
  after_input();
  window_->dispatch(KeyUpEvent{k});
  after_input();
}

void Harness::type(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // One UTF-8 sequence per stroke.
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::string ch(text.substr(i, len));
    i += len;
    Keystroke k;
    k.key_char = ch;
    if (ch == " ") {
      k.key = "space";
    } else if (len == 1 && std::isupper(lead)) {
      k.key = std::string(1, char(std::tolower(lead)));
      k.modifiers.shift = true;
    } else {
      k.key = ch;
    }
    before_input();
    window_->dispatch(KeyDownEvent{k, false});
    after_input();
  }
}

void Harness::wheel(float lines, std::optional<Point> at) {
  Point where = at ? *at : window_->mouse_position().value_or(Point{});
  if (window_->mouse_position() != where) move(where);
  before_input();
  window_->dispatch(ScrollWheelEvent{where, ScrollDelta::lines({0, -lines}), window_->modifiers()});
  after_input();
}

void Harness::drop(Point at, std::vector<std::filesystem::path> paths) {
  if (window_->mouse_position() != at) move(at);
  before_input();
  window_->dispatch(FileDropEvent{at, std::move(paths)});
  after_input();
}

void Harness::advance(Clock::Duration by) {
  constexpr Clock::Duration frame = std::chrono::microseconds(16667);
  Clock::Instant end = clock_.now() + by;
  before_input();
  while (true) {
    Clock::Duration step = std::min<Clock::Duration>(frame, end - clock_.now());
    clock_.advance(step);
    after_input();
    if (clock_.now() >= end) break;
  }
}

void Harness::run_until_parked() {
  background_executor().wait_idle();
  before_input();
  after_input();
}

}  // namespace corvane::ui::testing
