#pragma once

#include "text_system.hpp"

#include <corvane/ui/window.hpp>

#include <QImage>
#include <QOpenGLWindow>

#include <functional>
#include <memory>

namespace corvane::ui::qt {

// The on-screen back end: an OpenGL window whose frames are painted by the same Painter over
// QPainter's OpenGL engine. Qt applies the screen's scale, so the painter works in logical pixels.
class GlWindow final : public QOpenGLWindow {
 public:
  using Render = std::function<Element(ui::Window&)>;
  explicit GlWindow(Render render);

  ui::Window& window() { return *window_; }

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Render render_;
  QtTextSystem text_;
  std::unique_ptr<ui::Window> window_;
};

// Paints one frame of a view with OpenGL into an offscreen framebuffer and reads it back; none
// when no OpenGL context can be made. Lets tests compare the two back ends.
std::optional<QImage> render_with_opengl(const GlWindow::Render& render, Size size, float scale);

}  // namespace corvane::ui::qt
