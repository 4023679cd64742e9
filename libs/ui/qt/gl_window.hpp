#pragma once

#include "accessibility.hpp"
#include "text_system.hpp"

#include <corvane/ui/window.hpp>

#include <QImage>
#include <QOpenGLWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace corvane::ui::qt {

// The on-screen back end: a frameless OpenGL window whose frames are painted by the same Painter
// over QPainter's OpenGL engine. Qt applies the screen's scale, so the painter works in logical
// pixels. The elements marked as caption and buttons move, minimise, maximise and close it.
class GlWindow final : public QOpenGLWindow {
 public:
  using Render = std::function<Element(ui::Window&)>;
  explicit GlWindow(Render render);

  ui::Window& window() { return *window_; }
  // Lays the view out at the window's size without painting (before the first paint, or offscreen).
  void draw_now();
  // How often a press on the caption asked the system to move the window.
  int system_move_requests() const { return system_moves_; }

 protected:
  void initializeGL() override;
  void paintGL() override;
  bool event(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void sync_state();
  void pump();
  void after_input();

  Render render_;
  QtTextSystem text_;
  std::unique_ptr<ui::Window> window_;
  std::unique_ptr<AccessibilityBridge> accessibility_;
  QTimer timer_;
  std::optional<WindowControlArea> pressed_area_;
  int system_moves_ = 0;
};

// The kit's stroke for a Qt key event's key, modifiers and text.
Keystroke keystroke_from_qt(int key, Qt::KeyboardModifiers modifiers, const QString& text);

// Paints one frame of a view with OpenGL into an offscreen framebuffer and reads it back; none
// when no OpenGL context can be made. Lets tests compare the two back ends.
std::optional<QImage> render_with_opengl(const GlWindow::Render& render, Size size, float scale);

}  // namespace corvane::ui::qt
