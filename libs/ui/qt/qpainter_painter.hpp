#pragma once

#include <corvane/ui/painter.hpp>

#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

namespace corvane::ui::qt {

// The one Painter over QPainter: on a QImage for the raster back end, on the OpenGL window's
// paint device for the screen.
class QPainterPainter final : public Painter {
 public:
  QPainterPainter(QPaintDevice& device, float scale);
  ~QPainterPainter() override;

  void push_clip(const Bounds& bounds, const Corners<float>& radii) override;
  void pop_clip() override;
  void push_layer(float opacity, const Bounds& extent) override;
  void pop_layer() override;
  void paint_shadow(const Bounds& box, const Corners<float>& radii, const BoxShadow& shadow) override;
  void paint_quad(const Quad& quad) override;
  void paint_text(const TextLayout& layout, Point origin) override;
  void paint_svg(const std::string& path, const Bounds& bounds, Hsla color, float rotation) override;
  void paint_image(const ImageDraw& draw) override;
  void release_image(std::uint64_t image_id) override;

 private:
  struct Layer {
    QImage image;
    std::unique_ptr<QPainter> painter;
    QPoint device_origin;
    float opacity;
  };
  QPainter& current() { return layers_.empty() ? *root_ : *layers_.back()->painter; }
  void setup(QPainter& p, QPoint device_origin);

  QPaintDevice& device_;
  float scale_;
  std::unique_ptr<QPainter> root_;
  // Held by pointer: a painter keeps the address of the picture it paints on.
  std::vector<std::unique_ptr<Layer>> layers_;
};

}  // namespace corvane::ui::qt
