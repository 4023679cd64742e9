#pragma once

#include <corvane/ui/geometry.hpp>
#include <corvane/ui/style.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::ui {

// A styled run over a byte range of a text; runs may overlap, later ones win per property.
struct Highlight {
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<Hsla> color;
  std::optional<Hsla> background;
  std::optional<float> weight;
  bool underline = false;
};

// A shaped paragraph: lines, glyph positions and the styles it was made with.
class TextLayout {
 public:
  virtual ~TextLayout() = default;
  virtual Size size() const = 0;
  // Distance from the top of the first line to its baseline.
  virtual float baseline() const = 0;
  virtual std::size_t line_count() const = 0;
  // x of the boundary before the byte at index (on the first line for a one-line text).
  virtual float x_for_index(std::size_t byte_index) const = 0;
  // Byte offset of the character boundary nearest to x on the first line.
  virtual std::size_t index_for_x(float x) const = 0;
  // The text as shown, with an ellipsis where it was cut.
  virtual std::string shown_text() const = 0;
  // Characters that no font (the family's nor a fallback) could show: drawn as boxes.
  virtual std::size_t missing_glyphs() const = 0;
};

class TextSystem {
 public:
  virtual ~TextSystem() = default;
  // wrap_width: wrap at this width; none lays the text out on lines broken only at newlines.
  virtual std::shared_ptr<TextLayout> layout(std::string_view text, const TextStyle& style,
                                             std::optional<float> wrap_width,
                                             std::span<const Highlight> highlights) = 0;
  // Width of the widest word: the narrowest a wrapping text can get.
  virtual float min_content_width(std::string_view text, const TextStyle& style) = 0;
  // Shaped advance of a single line.
  virtual float shaped_width(std::string_view text, const TextStyle& style) = 0;
  // The family the font database picks for the style (its own when installed or stored).
  virtual std::string resolved_family(const TextStyle& style) = 0;
};

}  // namespace corvane::ui
