#pragma once

#include <corvane/ui/image.hpp>
#include <corvane/ui/style.hpp>
#include <corvane/ui/text.hpp>

#include <optional>
#include <string>

namespace corvane::ui {

// A box with a background and a border, the one shape most of the window is made of.
struct Quad {
  Bounds bounds;
  Corners<float> radii;
  std::optional<Fill> background;
  Edges<float> border_widths;
  Hsla border_color;
};

struct ImageDraw {
  ImageRef image;
  Bounds bounds;                 // where the picture goes
  std::optional<Bounds> source;  // part of the picture in its pixels; none is all of it
  Corners<float> radii;
  ImageFit fit = ImageFit::fill;
  Sampling sampling = Sampling::bilinear;
  float opacity = 1;
};

// What every back end draws; coordinates are logical pixels, the back end applies the scale.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void push_clip(const Bounds& bounds, const Corners<float>& radii) = 0;
  virtual void pop_clip() = 0;
  // A group drawn on its own and blended with the opacity; extent bounds what it draws.
  virtual void push_layer(float opacity, const Bounds& extent) = 0;
  virtual void pop_layer() = 0;
  virtual void paint_shadow(const Bounds& box, const Corners<float>& radii, const BoxShadow& shadow) = 0;
  virtual void paint_quad(const Quad& quad) = 0;
  virtual void paint_text(const TextLayout& layout, Point origin) = 0;
  // An SVG file tinted with one colour; rotation in radians about the centre.
  virtual void paint_svg(const std::string& path, const Bounds& bounds, Hsla color, float rotation) = 0;
  virtual void paint_image(const ImageDraw& draw) = 0;
  // The back end drops its copy of a picture (texture, converted image).
  virtual void release_image(std::uint64_t image_id) = 0;
};

}  // namespace corvane::ui
