#include "window_host.hpp"

#include "application.hpp"
#include "gl_window.hpp"

#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QThread>
#include <QWheelEvent>

namespace corvane::ui::qt {

WindowHost::WindowHost(Render render, Size size) {
  ensure_application(false);
  window_ = std::make_unique<GlWindow>(std::move(render));
  window_->resize(int(size.width), int(size.height));
}

WindowHost::~WindowHost() = default;

bool WindowHost::can_show() {
  ensure_application(false);
  return QGuiApplication::platformName() != QLatin1String("offscreen");
}

void WindowHost::show() { window_->show(); }

bool WindowHost::wait_until_exposed() {
  // Bounded: a display that never maps the window fails the wait instead of hanging.
  for (int round = 0; round < 1000 && !window_->isExposed(); ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!window_->isExposed()) QThread::msleep(5);
  }
  process_events();
  return window_->isExposed();
}

void WindowHost::process_events() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

Window& WindowHost::window() { return window_->window(); }
std::string WindowHost::title() const { return window_->title().toStdString(); }
bool WindowHost::frameless() const { return window_->flags().testFlag(Qt::FramelessWindowHint); }
bool WindowHost::visible() const { return window_->isVisible(); }
bool WindowHost::minimized() const { return window_->windowStates().testFlag(Qt::WindowMinimized); }
bool WindowHost::maximized() const { return window_->windowStates().testFlag(Qt::WindowMaximized); }
int WindowHost::system_move_requests() const { return window_->system_move_requests(); }

void WindowHost::draw_now() { window_->draw_now(); }

void WindowHost::key(const std::string& sequence, const std::string& text) {
  QKeySequence keys = QKeySequence::fromString(QString::fromStdString(sequence), QKeySequence::PortableText);
  QKeyCombination k = keys.isEmpty() ? QKeyCombination() : keys[0];
  QKeyEvent down(QEvent::KeyPress, int(k.key()), k.keyboardModifiers(), QString::fromStdString(text));
  QGuiApplication::sendEvent(window_.get(), &down);
  QKeyEvent up(QEvent::KeyRelease, int(k.key()), k.keyboardModifiers(), QString::fromStdString(text));
  QGuiApplication::sendEvent(window_.get(), &up);
}

void WindowHost::drop(Point at, const std::vector<std::string>& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
  urls.push_back(QUrl(QStringLiteral("https://example.org/not-a-file")));
  data.setUrls(urls);
  QDropEvent e(QPointF(at.x, at.y), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QGuiApplication::sendEvent(window_.get(), &e);
}

void WindowHost::wheel(Point at, int angle_y) {
  QPointF p(at.x, at.y);
  QWheelEvent e(p, window_->mapToGlobal(p), QPoint(), QPoint(0, angle_y), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QGuiApplication::sendEvent(window_.get(), &e);
}

void WindowHost::press(Point at) {
  QPointF p(at.x, at.y);
  QMouseEvent down(QEvent::MouseButtonPress, p, window_->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QGuiApplication::sendEvent(window_.get(), &down);
}

void WindowHost::click(Point at) {
  press(at);
  QPointF p(at.x, at.y);
  QMouseEvent up(QEvent::MouseButtonRelease, p, window_->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QGuiApplication::sendEvent(window_.get(), &up);
  process_events();
}

std::vector<std::uint8_t> WindowHost::grab_rgba(int* width, int* height) {
  // The frame the window shows now: let a pending repaint land first.
  window_->update();
  process_events();
  QImage image = window_->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
  *width = image.width();
  *height = image.height();
  std::vector<std::uint8_t> out;
  for (int y = 0; y < image.height(); ++y)
    out.insert(out.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 4);
  return out;
}

Keystroke keystroke_from_qt_text(const std::string& sequence, const std::string& text) {
  QKeySequence keys = QKeySequence::fromString(QString::fromStdString(sequence), QKeySequence::PortableText);
  QKeyCombination k = keys.isEmpty() ? QKeyCombination() : keys[0];
  return keystroke_from_qt(int(k.key()), k.keyboardModifiers(), QString::fromStdString(text));
}

}  // namespace corvane::ui::qt
