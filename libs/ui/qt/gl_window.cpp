#include "gl_window.hpp"

#include "qpainter_painter.hpp"

#include <QAccessible>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QWheelEvent>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace corvane::ui::qt {

GlWindow::GlWindow(Render render)
    : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate),
      render_(std::move(render)),
      window_(std::make_unique<ui::Window>(Size{1, 1}, 1, text_)) {
  setFlags(Qt::Window | Qt::FramelessWindowHint);
  setTitle(QStringLiteral("Corvane Launcher"));
  accessibility_ = std::make_unique<AccessibilityBridge>(*this, title().toStdString());
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { pump(); });
  QObject::connect(this, &QWindow::windowStateChanged, this, [this] { sync_state(); });
  QObject::connect(this, &QWindow::activeChanged, this, [this] { sync_state(); });
  // Work posted from other threads, and new timers, wake the loop.
  window_->executor().set_wakeup([this] {
    QMetaObject::invokeMethod(
        this, [this] { pump(); }, Qt::QueuedConnection);
  });
}

void GlWindow::initializeGL() {}

void GlWindow::paintGL() {
  QOpenGLFunctions* gl = context()->functions();
  gl->glClearColor(0, 0, 0, 0);
  gl->glClear(GL_COLOR_BUFFER_BIT);
  window_->set_viewport({float(width()), float(height())}, float(devicePixelRatio()));
  window_->draw(render_);
  {
    QPainterPainter painter(*this, 1);
    window_->paint(painter);
  }
  // The semantic tree is built only while assistive technology listens.
  if (QAccessible::isActive()) accessibility_->update(semantic_tree(*window_, title().toStdString()));
  // Animations ask for the next frame while they run.
  if (window_->frame_requested()) update();
}

void GlWindow::draw_now() {
  window_->set_viewport({float(width()), float(height())}, float(devicePixelRatio()));
  window_->draw(render_);
}

void GlWindow::sync_state() {
  window_->set_platform_state(windowStates().testFlag(Qt::WindowMaximized), isActive());
  if (window_->frame_requested()) update();
}

void GlWindow::pump() {
  window_->executor().run_until_idle();
  if (auto next = window_->executor().next_deadline()) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - corvane::clock().now());
    timer_.start(int(std::clamp<long long>(wait.count() + 1, 0, 1 << 30)));
  }
  if (window_->frame_requested()) update();
}

void GlWindow::after_input() {
  window_->executor().run_until_idle();
  if (window_->frame_requested()) update();
}

namespace {

Point point_of(const QPointF& p) { return {float(p.x()), float(p.y())}; }

std::optional<MouseButton> button_of(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return MouseButton::left;
    case Qt::RightButton: return MouseButton::right;
    case Qt::MiddleButton: return MouseButton::middle;
    case Qt::BackButton: return MouseButton::back;
    case Qt::ForwardButton: return MouseButton::forward;
    default: return std::nullopt;
  }
}

Modifiers modifiers_of(Qt::KeyboardModifiers m) {
  Modifiers out;
  out.control = m.testFlag(Qt::ControlModifier);
  out.alt = m.testFlag(Qt::AltModifier);
  out.shift = m.testFlag(Qt::ShiftModifier);
  out.platform = m.testFlag(Qt::MetaModifier);
  // X11 reports AltGr as a group switch.
  out.alt_graph = m.testFlag(Qt::GroupSwitchModifier);
  return out;
}

std::string key_name(int key, const QString& text) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, char('a' + (key - Qt::Key_A)));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, char('0' + (key - Qt::Key_0)));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return fmt::format("f{}", key - Qt::Key_F1 + 1);
  switch (key) {
    case Qt::Key_Tab: return "tab";
    case Qt::Key_Backtab: return "backtab";
    case Qt::Key_Return:
    case Qt::Key_Enter: return "enter";
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Backspace: return "backspace";
    case Qt::Key_Delete: return "delete";
    case Qt::Key_Insert: return "insert";
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_PageUp: return "pageup";
    case Qt::Key_PageDown: return "pagedown";
    case Qt::Key_Space: return "space";
    default: break;
  }
  if (key < 0x01000000) {
    // Other characters are named by themselves, in lower case.
    QString k = text.isEmpty() ? QString(QChar(key)) : text;
    return k.toLower().toStdString();
  }
  return {};
}

}  // namespace

Keystroke keystroke_from_qt(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  std::optional<std::string> typed;
  if (!text.isEmpty()) typed = text.toStdString();
  return Keystroke::from_platform(key_name(key, text), std::move(typed), modifiers_of(modifiers));
}

bool GlWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::InputMethodQuery: {
      auto* query = static_cast<QInputMethodQueryEvent*>(event);
      if (query->queries().testFlag(Qt::ImEnabled)) query->setValue(Qt::ImEnabled, true);
      query->accept();
      return true;
    }
    case QEvent::InputMethod: {
      auto* im = static_cast<QInputMethodEvent*>(event);
      if (!im->commitString().isEmpty()) {
        window_->dispatch_text_input(im->commitString().toStdString());
        after_input();
      }
      return true;
    }
    // Files dragged from the file manager: only local files are taken.
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      FileDropEvent e{point_of(drop->position()), {}};
      for (const QUrl& url : drop->mimeData()->urls())
        if (url.isLocalFile()) e.paths.emplace_back(url.toLocalFile().toStdString());
      if (e.paths.empty()) return true;
      drop->acceptProposedAction();
      window_->dispatch(e);
      after_input();
      return true;
    }
    default: return QOpenGLWindow::event(event);
  }
}

void GlWindow::mouseMoveEvent(QMouseEvent* event) {
  std::optional<MouseButton> held;
  if (event->buttons().testFlag(Qt::LeftButton)) held = MouseButton::left;
  window_->dispatch(MouseMoveEvent{point_of(event->position()), held, modifiers_of(event->modifiers())});
  after_input();
}

void GlWindow::mousePressEvent(QMouseEvent* event) {
  auto button = button_of(event->button());
  if (!button) return;
  Point p = point_of(event->position());
  window_->dispatch(MouseDownEvent{*button, p, modifiers_of(event->modifiers()), 1});
  pressed_area_.reset();
  if (*button == MouseButton::left) {
    pressed_area_ = window_->control_area_at(p);
    // The caption moves the window the system's way; the buttons act on release.
    if (pressed_area_ == WindowControlArea::drag) {
      ++system_moves_;
      startSystemMove();
      pressed_area_.reset();
    }
  }
  after_input();
}

void GlWindow::mouseReleaseEvent(QMouseEvent* event) {
  auto button = button_of(event->button());
  if (!button) return;
  Point p = point_of(event->position());
  window_->dispatch(MouseUpEvent{*button, p, modifiers_of(event->modifiers()), 1});
  auto pressed = std::exchange(pressed_area_, std::nullopt);
  after_input();
  if (*button != MouseButton::left || !pressed || window_->control_area_at(p) != pressed) return;
  switch (*pressed) {
    case WindowControlArea::minimize: showMinimized(); break;
    case WindowControlArea::maximize:
      windowStates().testFlag(Qt::WindowMaximized) ? showNormal() : showMaximized();
      break;
    case WindowControlArea::close: close(); break;
    case WindowControlArea::drag: break;
  }
}

void GlWindow::wheelEvent(QWheelEvent* event) {
  ScrollDelta delta =
      !event->pixelDelta().isNull()
          ? ScrollDelta::pixels({float(event->pixelDelta().x()), float(event->pixelDelta().y())})
          : ScrollDelta::lines({float(event->angleDelta().x()) / 120.f, float(event->angleDelta().y()) / 120.f});
  window_->dispatch(ScrollWheelEvent{point_of(event->position()), delta, modifiers_of(event->modifiers())});
  after_input();
}

void GlWindow::keyPressEvent(QKeyEvent* event) {
  window_->dispatch(
      KeyDownEvent{keystroke_from_qt(event->key(), event->modifiers(), event->text()), event->isAutoRepeat()});
  after_input();
}

void GlWindow::keyReleaseEvent(QKeyEvent* event) {
  window_->dispatch(KeyUpEvent{keystroke_from_qt(event->key(), event->modifiers(), event->text())});
  after_input();
}

std::optional<QImage> render_with_opengl(const GlWindow::Render& render, Size size, float scale) {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!context.create() || !context.makeCurrent(&surface)) return std::nullopt;
  QSize pixels(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)));
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
  format.setSamples(4);
  QOpenGLFramebufferObject fbo(pixels, format);
  if (!fbo.isValid() || !fbo.bind()) return std::nullopt;
  context.functions()->glClearColor(0, 0, 0, 0);
  context.functions()->glClear(GL_COLOR_BUFFER_BIT);
  QtTextSystem text;
  ui::Window window(size, scale, text);
  window.draw(render);
  QOpenGLPaintDevice device(pixels);
  {
    QPainterPainter painter(device, scale);
    window.paint(painter);
  }
  fbo.release();
  QImage image = fbo.toImage();
  context.doneCurrent();
  return image;
}

}  // namespace corvane::ui::qt
