#include "text_system.hpp"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace corvane::ui::qt {
namespace {

// Layouts are made for 96 dots per inch, where a point is 4/3 of a pixel, so fractional pixel
// sizes survive (QFont takes whole pixels only).
QPaintDevice* layout_device() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
  }();
  return &device;
}

QString to_qstring(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

QColor to_qcolor(Hsla c) {
  Rgba r = to_rgba(c);
  return QColor::fromRgbF(std::clamp(r.r, 0.f, 1.f), std::clamp(r.g, 0.f, 1.f), std::clamp(r.b, 0.f, 1.f),
                          std::clamp(r.a, 0.f, 1.f));
}

QFont make_font(const TextStyle& style) {
  QFont font(QString::fromStdString(style.family));
  font.setPointSizeF(style.size * 0.75);
  font.setWeight(QFont::Weight(std::clamp(int(std::lround(style.weight)), 1, 1000)));
  font.setItalic(style.italic);
  font.setUnderline(style.underline);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QtTextLayout::QtTextLayout(std::string_view text, const TextStyle& style, std::optional<float> wrap_width,
                           std::span<const Highlight> highlights)
    : source_(text), color_(to_qcolor(style.color)) {
  QFont font = make_font(style);
  QString content = to_qstring(text);
  content.replace(QLatin1Char('\n'), QChar::LineSeparator);
  bool wraps = style.white_space == WhiteSpace::normal && wrap_width;
  bool elided = false;
  if (style.ellipsis && wrap_width) {
    QFontMetricsF metrics(font, layout_device());
    if (metrics.horizontalAdvance(content) > *wrap_width + 0.01f) {
      // Cut at the logical end; bidi puts the ellipsis at the visual end of the line.
      content = metrics.elidedText(content, Qt::ElideRight, *wrap_width);
      source_ = content.toStdString();
      elided = true;
    }
  }
  // Byte offsets (the API's, over the text as shown) against UTF-16 positions (Qt's).
  byte_to_utf16_.assign(source_.size() + 1, 0);
  int u = 0;
  for (std::size_t b = 0; b < source_.size();) {
    unsigned char c = static_cast<unsigned char>(source_[b]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    len = std::min(len, source_.size() - b);
    for (std::size_t k = 0; k < len; ++k) byte_to_utf16_[b + k] = u;
    utf16_to_byte_.push_back(b);
    if (len == 4) utf16_to_byte_.push_back(b);
    u += len == 4 ? 2 : 1;
    b += len;
  }
  byte_to_utf16_[source_.size()] = u;
  utf16_to_byte_.push_back(source_.size());

  layout_ = std::make_unique<QTextLayout>(content, font, layout_device());
  // Layouts are kept and drawn frame after frame; without this Qt drops the shaped glyphs after
  // laying out and shapes the text again on every draw.
  layout_->setCacheEnabled(true);
  QTextOption option;
  option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  Qt::Alignment align = style.align == TextAlign::right    ? Qt::AlignRight
                        : style.align == TextAlign::center ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
  option.setAlignment(align | Qt::AlignAbsolute);
  option.setUseDesignMetrics(true);
  layout_->setTextOption(option);

  // Overlapping runs: split at every edge and merge in order, a later run winning per property.
  if (!highlights.empty() && !elided) {
    std::vector<std::size_t> edges;
    for (const Highlight& h : highlights) {
      edges.push_back(std::min(h.start, source_.size()));
      edges.push_back(std::min(h.end, source_.size()));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    QList<QTextLayout::FormatRange> formats;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
      QTextCharFormat format;
      bool any = false;
      for (const Highlight& h : highlights) {
        if (h.start > edges[i] || h.end < edges[i + 1] || h.start >= h.end) continue;
        any = true;
        if (h.color) format.setForeground(to_qcolor(*h.color));
        if (h.background) format.setBackground(to_qcolor(*h.background));
        if (h.weight) format.setFontWeight(int(std::lround(*h.weight)));
        if (h.underline) format.setFontUnderline(true);
      }
      if (!any) continue;
      int a = utf16_of(edges[i]), b = utf16_of(edges[i + 1]);
      if (b > a) formats.append({a, b - a, format});
    }
    layout_->setFormats(formats);
  }

  float line_height = style.resolved_line_height();
  float width = 0;
  layout_->beginLayout();
  int index = 0;
  for (;;) {
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    if (wraps || (wrap_width && style.align != TextAlign::left))
      line.setLineWidth(std::max(0.f, *wrap_width));
    else
      line.setLineWidth(1e7);
    // Half the leading above and below, as CSS places a line in its line box.
    float glyphs = float(line.ascent() + line.descent());
    float y = float(index) * line_height + (line_height - glyphs) / 2;
    line.setPosition(QPointF(0, y));
    if (index == 0) baseline_ = y + float(line.ascent());
    width = std::max(width, float(line.naturalTextWidth()));
    ++index;
  }
  layout_->endLayout();
  if (wrap_width && (wraps || style.align != TextAlign::left) && style.align != TextAlign::left)
    width = std::max(width, *wrap_width);
  size_ = {width, line_height * float(std::max(index, 1))};
  if (content.isEmpty()) size_.width = 0;
}

int QtTextLayout::utf16_of(std::size_t byte) const { return byte_to_utf16_[std::min(byte, source_.size())]; }

std::size_t QtTextLayout::byte_of(int utf16) const {
  if (utf16 < 0) return 0;
  return utf16_to_byte_[std::min(std::size_t(utf16), utf16_to_byte_.size() - 1)];
}

float QtTextLayout::x_for_index(std::size_t byte_index) const {
  if (layout_->lineCount() == 0) return 0;
  int pos = utf16_of(byte_index);
  for (int i = 0; i < layout_->lineCount(); ++i) {
    QTextLine line = layout_->lineAt(i);
    if (pos < line.textStart() + line.textLength() || i + 1 == layout_->lineCount()) return float(line.cursorToX(pos));
  }
  return 0;
}

std::size_t QtTextLayout::index_for_x(float x) const {
  if (layout_->lineCount() == 0) return 0;
  return byte_of(layout_->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters));
}

std::size_t QtTextLayout::missing_glyphs() const {
  std::size_t missing = 0;
  for (const QGlyphRun& run : layout_->glyphRuns())
    for (quint32 glyph : run.glyphIndexes())
      if (glyph == 0) ++missing;  // glyph 0 is every font's "missing" box
  return missing;
}

void QtTextLayout::draw(QPainter& painter, Point origin) const {
  // Runs of text mostly share a colour; an unchanged pen costs the engine nothing.
  if (painter.pen().color() != color_ || painter.pen().style() != Qt::SolidLine) painter.setPen(color_);
  layout_->draw(&painter, QPointF(origin.x, origin.y));
}

std::size_t QtTextSystem::KeyHash::operator()(const Key& k) const {
  std::size_t h = std::hash<std::string>()(k.text);
  auto mix = [&](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  mix(std::hash<std::string>()(k.style.family));
  mix(std::hash<float>()(k.style.size));
  mix(std::hash<float>()(k.style.weight));
  mix(std::hash<float>()(k.wrap));
  mix(std::hash<float>()(k.style.color.l + 2 * k.style.color.a + 4 * k.style.color.h));
  return h;
}

std::shared_ptr<TextLayout> QtTextSystem::layout(std::string_view text, const TextStyle& style,
                                                 std::optional<float> wrap_width,
                                                 std::span<const Highlight> highlights) {
  if (!highlights.empty()) return std::make_shared<QtTextLayout>(text, style, wrap_width, highlights);
  Key key{std::string(text), style, wrap_width ? *wrap_width : -1.f};
  auto found = cache_.find(key);
  if (found != cache_.end()) return found->second;
  auto made = std::make_shared<QtTextLayout>(text, style, wrap_width, highlights);
  if (cache_.size() > 20000) cache_.clear();
  cache_.emplace(std::move(key), made);
  return made;
}

float QtTextSystem::min_content_width(std::string_view text, const TextStyle& style) {
  Key key{std::string(text), style, -2.f};
  if (auto found = widths_.find(key); found != widths_.end()) return found->second;
  QTextLayout layout(to_qstring(text), make_font(style), layout_device());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  float widest = 0;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(0);
    widest = std::max(widest, float(line.naturalTextWidth()));
  }
  layout.endLayout();
  if (widths_.size() > 20000) widths_.clear();
  widths_.emplace(std::move(key), widest);
  return widest;
}

float QtTextSystem::shaped_width(std::string_view text, const TextStyle& style) {
  TextStyle one_line = style;
  one_line.white_space = WhiteSpace::nowrap;
  one_line.ellipsis = false;
  return layout(text, one_line, std::nullopt, {})->size().width;
}

}  // namespace corvane::ui::qt

namespace corvane::ui::qt {

std::string QtTextSystem::resolved_family(const TextStyle& style) {
  return QFontInfo(make_font(style)).family().toStdString();
}

}  // namespace corvane::ui::qt
