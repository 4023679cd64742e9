#pragma once

#include <corvane/ui/text.hpp>

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <unordered_map>
#include <vector>

namespace corvane::ui::qt {

QColor to_qcolor(Hsla c);
QFont make_font(const TextStyle& style);

class QtTextLayout final : public TextLayout {
 public:
  QtTextLayout(std::string_view text, const TextStyle& style, std::optional<float> wrap_width,
               std::span<const Highlight> highlights);
  Size size() const override { return size_; }
  float baseline() const override { return baseline_; }
  std::size_t line_count() const override { return std::size_t(layout_->lineCount()); }
  float x_for_index(std::size_t byte_index) const override;
  std::size_t index_for_x(float x) const override;
  std::string shown_text() const override { return source_; }
  std::size_t missing_glyphs() const override;
  void draw(class QPainter& painter, Point origin) const;

 private:
  int utf16_of(std::size_t byte) const;
  std::size_t byte_of(int utf16) const;

  std::string source_;
  std::vector<int> byte_to_utf16_;
  std::vector<std::size_t> utf16_to_byte_;
  std::unique_ptr<QTextLayout> layout_;
  QColor color_;
  Size size_;
  float baseline_ = 0;
};

class QtTextSystem final : public TextSystem {
 public:
  std::shared_ptr<TextLayout> layout(std::string_view text, const TextStyle& style, std::optional<float> wrap_width,
                                     std::span<const Highlight> highlights) override;
  float min_content_width(std::string_view text, const TextStyle& style) override;
  float shaped_width(std::string_view text, const TextStyle& style) override;
  std::string resolved_family(const TextStyle& style) override;

 private:
  struct Key {
    std::string text;
    TextStyle style;
    float wrap;  // -1 for none; -2 for the min-content width
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  std::unordered_map<Key, std::shared_ptr<TextLayout>, KeyHash> cache_;
  std::unordered_map<Key, float, KeyHash> widths_;
};

}  // namespace corvane::ui::qt
