#include "gl_window.hpp"

#include "qpainter_painter.hpp"

#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>

#include <cmath>

namespace corvane::ui::qt {

GlWindow::GlWindow(Render render)
    : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate),
      render_(std::move(render)),
      window_(std::make_unique<ui::Window>(Size{1, 1}, 1, text_)) {}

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
  // Animations ask for the next frame while they run.
  if (window_->take_animation_frame_request()) update();
}

void GlWindow::mouseMoveEvent(QMouseEvent* event) {
  window_->mouse_move({float(event->position().x()), float(event->position().y())});
  update();
}

void GlWindow::mousePressEvent(QMouseEvent* event) {
  window_->mouse_move({float(event->position().x()), float(event->position().y())});
  window_->mouse_down();
  update();
}

void GlWindow::mouseReleaseEvent(QMouseEvent*) {
  window_->mouse_up();
  update();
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
