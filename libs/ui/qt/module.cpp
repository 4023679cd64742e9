// The window module: everything that needs Qt, loaded by the program only when it opens a
// window, so that commands start without mapping Qt's libraries.
#include "application.hpp"
#include "demo_view.hpp"
#include "qpainter_painter.hpp"
#include "text_system.hpp"

#include <corvane/ui/window.hpp>

#include <QImage>

#include <cstdio>
#include <string>

extern "C" __attribute__((visibility("default"))) int corvane_window_snapshot(const char* png_path, int width,
                                                                              int height, double scale) {
  using namespace corvane::ui;
  qt::ensure_application(true);
  qt::QtTextSystem text;
  Window window({float(width), float(height)}, float(scale), text);
  window.draw([](Window& w) { return qt::demo_view(w); });
  QImage image(int(width * scale), int(height * scale), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    qt::QPainterPainter painter(image, float(scale));
    window.paint(painter);
  }
  if (!image.save(QString::fromUtf8(png_path), "PNG")) {
    std::fprintf(stderr, "Corvane launcher: could not write the snapshot %s.\n", png_path);
    return 1;
  }
  return 0;
}
