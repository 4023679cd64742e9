#include "qpainter_painter.hpp"

#include "text_system.hpp"

#include <corvane/ui/assets.hpp>

#include <QLinearGradient>
#include <QPainterPath>
#include <QSvgRenderer>

#include <QPaintEngine>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace corvane::ui::qt {
namespace {

struct CornerRadii {
  float x[4];  // top-left, top-right, bottom-right, bottom-left
  float y[4];
};

// CSS scales all radii down together when two of them overlap along a side.
CornerRadii fit_radii(const QRectF& r, const Corners<float>& c) {
  CornerRadii out{{c.top_left, c.top_right, c.bottom_right, c.bottom_left},
                  {c.top_left, c.top_right, c.bottom_right, c.bottom_left}};
  float w = float(r.width()), h = float(r.height());
  float f = 1;
  auto limit = [&](float a, float b, float side) {
    if (a + b > side && a + b > 0) f = std::min(f, side / (a + b));
  };
  limit(out.x[0], out.x[1], w);
  limit(out.x[3], out.x[2], w);
  limit(out.y[0], out.y[3], h);
  limit(out.y[1], out.y[2], h);
  for (int i = 0; i < 4; ++i) {
    out.x[i] = std::max(0.f, out.x[i] * f);
    out.y[i] = std::max(0.f, out.y[i] * f);
  }
  return out;
}

QPainterPath rounded_path(const QRectF& r, const CornerRadii& c) {
  QPainterPath path;
  if (r.width() <= 0 || r.height() <= 0) return path;
  qreal l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  path.moveTo(l + c.x[0], t);
  path.lineTo(rt - c.x[1], t);
  if (c.x[1] > 0 && c.y[1] > 0) path.arcTo(rt - 2 * c.x[1], t, 2 * c.x[1], 2 * c.y[1], 90, -90);
  path.lineTo(rt, b - c.y[2]);
  if (c.x[2] > 0 && c.y[2] > 0) path.arcTo(rt - 2 * c.x[2], b - 2 * c.y[2], 2 * c.x[2], 2 * c.y[2], 0, -90);
  path.lineTo(l + c.x[3], b);
  if (c.x[3] > 0 && c.y[3] > 0) path.arcTo(l, b - 2 * c.y[3], 2 * c.x[3], 2 * c.y[3], 270, -90);
  path.lineTo(l, t + c.y[0]);
  if (c.x[0] > 0 && c.y[0] > 0) path.arcTo(l, t, 2 * c.x[0], 2 * c.y[0], 180, -90);
  path.closeSubpath();
  return path;
}

QPainterPath rounded_path(const QRectF& r, const Corners<float>& c) { return rounded_path(r, fit_radii(r, c)); }

// Radii of a shape grown by d (shrunk when negative); square corners stay square.
Corners<float> spread_radii(const Corners<float>& r, float d) {
  auto one = [d](float v) { return v > 0 ? std::max(0.f, v + d) : 0.f; };
  return {one(r.top_left), one(r.top_right), one(r.bottom_right), one(r.bottom_left)};
}

QRectF to_rect(const Bounds& b) { return {b.origin.x, b.origin.y, b.size.width, b.size.height}; }

QBrush brush_for(const Fill& fill, const QRectF& r) {
  if (const Hsla* c = std::get_if<Hsla>(&fill)) return QBrush(to_qcolor(*c));
  const auto& g = std::get<LinearGradient>(fill);
  // CSS: the gradient line runs through the centre at the angle (0 = up) and is as long as the
  // box's projection on it, so the corners get the end colours.
  double a = double(g.angle) * 3.14159265358979 / 180.0;
  double dx = std::sin(a), dy = -std::cos(a);
  double half = (std::abs(r.width() * dx) + std::abs(r.height() * dy)) / 2;
  QPointF c = r.center();
  QLinearGradient q(c - QPointF(dx, dy) * half, c + QPointF(dx, dy) * half);
  q.setColorAt(std::clamp(double(g.from.percentage), 0.0, 1.0), to_qcolor(g.from.color));
  q.setColorAt(std::clamp(double(g.to.percentage), 0.0, 1.0), to_qcolor(g.to.color));
  return QBrush(q);
}

// Three box blurs approximate a Gaussian of the given deviation (in pixels) on an alpha mask.
void blur_alpha(QImage& mask, float sigma) {
  if (sigma <= 0.3f) return;
  int w = mask.width(), h = mask.height();
  double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  double mideal = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4);
  int m = int(std::lround(mideal));
  std::vector<float> a(std::size_t(w) * std::size_t(h)), b(a.size());
  for (int y = 0; y < h; ++y) {
    const uchar* line = mask.constScanLine(y);
    for (int x = 0; x < w; ++x) a[std::size_t(y) * std::size_t(w) + std::size_t(x)] = line[x];
  }
  auto along_rows = [&](const std::vector<float>& src, std::vector<float>& dst, int r) {
    float inv = 1.f / float(2 * r + 1);
    for (int y = 0; y < h; ++y) {
      const float* in = &src[std::size_t(y) * std::size_t(w)];
      float* out = &dst[std::size_t(y) * std::size_t(w)];
      float acc = 0;
      for (int i = 0; i <= std::min(r, w - 1); ++i) acc += in[i];
      for (int i = 0; i < w; ++i) {
        out[i] = acc * inv;
        if (i - r >= 0) acc -= in[i - r];
        if (i + r + 1 < w) acc += in[i + r + 1];
      }
    }
  };
  // Down the columns a row at a time, all columns together: the same sums in the same order,
  // without striding through memory.
  std::vector<float> sums(static_cast<std::size_t>(w));
  auto along_columns = [&](const std::vector<float>& src, std::vector<float>& dst, int r) {
    float inv = 1.f / float(2 * r + 1);
    auto row = [&](const std::vector<float>& v, int y) { return &v[std::size_t(y) * std::size_t(w)]; };
    std::fill(sums.begin(), sums.end(), 0.f);
    for (int i = 0; i <= std::min(r, h - 1); ++i) {
      const float* in = row(src, i);
      for (int x = 0; x < w; ++x) sums[std::size_t(x)] += in[x];
    }
    for (int y = 0; y < h; ++y) {
      float* out = &dst[std::size_t(y) * std::size_t(w)];
      for (int x = 0; x < w; ++x) out[x] = sums[std::size_t(x)] * inv;
      if (y - r >= 0) {
        const float* gone = row(src, y - r);
        for (int x = 0; x < w; ++x) sums[std::size_t(x)] -= gone[x];
      }
      if (y + r + 1 < h) {
        const float* come = row(src, y + r + 1);
        for (int x = 0; x < w; ++x) sums[std::size_t(x)] += come[x];
      }
    }
  };
  for (int i = 0; i < 3; ++i) {
    int r = ((i < m ? wl : wu) - 1) / 2;
    along_rows(a, b, r);
    along_columns(b, a, r);
  }
  for (int y = 0; y < h; ++y) {
    uchar* line = mask.scanLine(y);
    for (int x = 0; x < w; ++x)
      line[x] = uchar(std::clamp(a[std::size_t(y) * std::size_t(w) + std::size_t(x)], 0.f, 255.f) + 0.5f);
  }
}

// Pictures of shapes for the raster engine, by everything that decides their pixels: size, scale,
// where the shape starts within its first pixel, and style. Qt's raster engine hands each fill of
// more than about 96 spans (any box taller than a few dozen rows) to its thread pool and waits,
// which on a loaded machine costs more than the fill; a picture blitted at a whole pixel spans
// nothing, and pages repeat the same few shapes in frame after frame.
struct PictureKey {
  int kind = 0;
  std::array<float, 32> v{};
  bool operator==(const PictureKey&) const = default;
};

struct PictureKeyHash {
  std::size_t operator()(const PictureKey& k) const {
    std::size_t h = std::size_t(k.kind);
    for (float f : k.v) h ^= std::hash<float>()(f) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
  }
};

// Least recently used pictures go first once the budget is spent, and pictures no frame has used
// for a while go anyway, so the shapes of pages left behind do not stay.
class PictureCache {
 public:
  void next_frame() {
    ++frame_;
    while (!order_.empty() && frame_ - order_.back().used > kept_frames) drop_last();
  }
  const QImage* find(const PictureKey& k) {
    auto it = map_.find(k);
    if (it == map_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    it->second->used = frame_;
    return &it->second->image;
  }
  const QImage& put(const PictureKey& k, QImage image) {
    auto size = std::size_t(image.sizeInBytes());
    while (!order_.empty() && bytes_ + size > budget) drop_last();
    order_.push_front({k, std::move(image), frame_});
    map_.insert_or_assign(k, order_.begin());
    bytes_ += size;
    return order_.front().image;
  }

 private:
  static constexpr std::size_t budget = std::size_t(32) << 20;
  static constexpr std::uint64_t kept_frames = 120;
  struct Entry {
    PictureKey key;
    QImage image;
    std::uint64_t used;
  };
  void drop_last() {
    bytes_ -= std::size_t(order_.back().image.sizeInBytes());
    map_.erase(order_.back().key);
    order_.pop_back();
  }
  std::list<Entry> order_;
  std::unordered_map<PictureKey, std::list<Entry>::iterator, PictureKeyHash> map_;
  std::size_t bytes_ = 0;
  std::uint64_t frame_ = 0;
};

PictureCache& picture_cache() {
  thread_local PictureCache cache;
  return cache;
}

// Larger shapes are drawn directly rather than kept.
constexpr double largest_picture = 1 << 20;

// Where a shape's top-left corner falls on the painter's device: the whole pixel, and the offset
// within it in 256ths (finer than antialiasing shows), so that equal shapes share a picture.
struct Placement {
  int x, y;
  float fx, fy;
  float sx, sy;
};

std::optional<Placement> place(const QPainter& p, const QRectF& r) {
  if (p.paintEngine()->type() != QPaintEngine::Raster) return std::nullopt;
  const QTransform& t = p.worldTransform();
  if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return std::nullopt;
  double x = std::round((r.left() * t.m11() + t.dx()) * 256) / 256;
  double y = std::round((r.top() * t.m22() + t.dy()) * 256) / 256;
  if (!(std::abs(x) < 1e8 && std::abs(y) < 1e8)) return std::nullopt;
  double wx = std::floor(x), wy = std::floor(y);
  return Placement{int(wx), int(wy), float(x - wx), float(y - wy), float(t.m11()), float(t.m22())};
}

// Runs a fill too large for a picture in bands of rows, each under a clip, so that the engine
// blends each band on the calling thread too.
void in_bands(QPainter& p, const QRectF& r, const std::function<void()>& fill) {
  constexpr int band = 24;
  const QTransform& t = p.worldTransform();
  if (p.paintEngine()->type() != QPaintEngine::Raster || t.type() > QTransform::TxScale) return fill();
  QRect rows = t.mapRect(r).toAlignedRect() & QRect(0, 0, p.device()->width(), p.device()->height());
  if (rows.height() <= band) return fill();
  QTransform logical = t;
  for (int top = rows.top(); top <= rows.bottom(); top += band) {
    p.save();
    p.setWorldTransform(QTransform());
    p.setClipRect(QRect(rows.left(), top, rows.width(), std::min(band, rows.bottom() + 1 - top)), Qt::IntersectClip);
    p.setWorldTransform(logical);
    fill();
    p.restore();
  }
}

// Whether any of a device rectangle can show; shapes scrolled or clipped away get no picture.
bool shows(const QPainter& p, const QRect& rect) {
  QRect seen(0, 0, p.device()->width(), p.device()->height());
  if (p.hasClipping()) seen &= p.worldTransform().mapRect(p.clipBoundingRect()).toAlignedRect();
  return seen.intersects(rect);
}

// Draws a picture with its top-left at a whole device pixel: a plain blit, in bands of rows that
// the engine blends on the calling thread (it splits taller ones over its pool too). Under a
// rounded clip a band becomes a few spans a row, so bands stay well under the split height.
void blit(QPainter& p, const QImage& picture, int x, int y) {
  constexpr int band = 32;
  QTransform logical = p.worldTransform();
  p.setWorldTransform(QTransform());
  if (picture.height() <= band) {
    p.drawImage(QPoint(x, y), picture);
  } else {
    for (int top = 0; top < picture.height(); top += band) {
      QImage rows(picture.constScanLine(top), picture.width(), std::min(band, picture.height() - top),
                  picture.bytesPerLine(), picture.format());
      p.drawImage(QPoint(x, y + top), rows);
    }
  }
  p.setWorldTransform(logical);
}

void push_color(float*& out, Hsla c) {
  *out++ = c.h;
  *out++ = c.s;
  *out++ = c.l;
  *out++ = c.a;
}

// v × a / 255, rounded.
uint mul_255(uint v, uint a) {
  uint t = v * a + 128;
  return (t + (t >> 8)) >> 8;
}

QRgb scaled(QRgb premultiplied, uint a) {
  return qRgba(int(mul_255(uint(qRed(premultiplied)), a)), int(mul_255(uint(qGreen(premultiplied)), a)),
               int(mul_255(uint(qBlue(premultiplied)), a)), int(mul_255(uint(qAlpha(premultiplied)), a)));
}

// The mask's coverage in one colour, premultiplied. By hand, as the engine would hand a tall
// picture's rows to its pool.
QImage colorize(const QImage& mask, const QColor& color) {
  QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
  QRgb c = qPremultiply(color.rgba());
  for (int y = 0; y < mask.height(); ++y) {
    const uchar* a = mask.constScanLine(y);
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < mask.width(); ++x) o[x] = scaled(c, a[x]);
  }
  return out;
}

// Keeps of a picture only what an alpha mask of the same size covers.
void keep_inside(QImage& picture, const QImage& mask) {
  for (int y = 0; y < picture.height(); ++y) {
    const uchar* a = mask.constScanLine(y);
    auto* o = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) o[x] = scaled(o[x], a[x]);
  }
}

// Pictures converted for Qt, by image id, until released.
std::mutex image_mutex;
std::unordered_map<std::uint64_t, QImage>& converted_images() {
  static std::unordered_map<std::uint64_t, QImage> images;
  return images;
}

QImage qimage_of(const Image& image) {
  std::lock_guard lock(image_mutex);
  auto& images = converted_images();
  auto found = images.find(image.id());
  if (found != images.end()) return found->second;
  // BGRA bytes are Qt's ARGB32 words on a little-endian machine.
  QImage::Format format =
      image.alpha() == Alpha::premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
  QImage view(image.bgra().data(), image.width(), image.height(), image.width() * 4, format);
  QImage copy = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  images.emplace(image.id(), copy);
  return copy;
}

struct SvgKey {
  std::string path;
  int w, h;
  QRgb color;
  bool operator==(const SvgKey&) const = default;
};
struct SvgKeyHash {
  std::size_t operator()(const SvgKey& k) const {
    return std::hash<std::string>()(k.path) ^ (std::size_t(k.w) << 1) ^ (std::size_t(k.h) << 17) ^
           (std::size_t(k.color) << 7);
  }
};

const QImage* tinted_svg(const std::string& path, int w, int h, const QColor& color) {
  thread_local std::unordered_map<SvgKey, QImage, SvgKeyHash> cache;
  thread_local std::unordered_map<std::string, std::shared_ptr<QSvgRenderer>> renderers;
  SvgKey key{path, w, h, color.rgba()};
  if (auto found = cache.find(key); found != cache.end()) return &found->second;
  auto& renderer = renderers[path];
  if (!renderer) {
    auto data = load_asset(path);
    renderer = std::make_shared<QSvgRenderer>(data ? QByteArray::fromStdString(*data) : QByteArray());
  }
  if (!renderer->isValid() || w <= 0 || h <= 0) return nullptr;
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer->render(&p, QRectF(0, 0, w, h));
    // The icon's own colours give way to the tint; its coverage stays.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
  }
  if (cache.size() > 1024) cache.clear();
  return &cache.emplace(key, std::move(image)).first->second;
}

}  // namespace

QPainterPainter::QPainterPainter(QPaintDevice& device, float scale)
    : device_(device), scale_(scale), root_(std::make_unique<QPainter>(&device)) {
  setup(*root_, {0, 0});
  picture_cache().next_frame();
}

QPainterPainter::~QPainterPainter() {
  while (!layers_.empty()) pop_layer();
  root_->end();
}

void QPainterPainter::setup(QPainter& p, QPoint device_origin) {
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  p.resetTransform();
  p.translate(-device_origin.x(), -device_origin.y());
  p.scale(scale_, scale_);
}

void QPainterPainter::push_clip(const Bounds& bounds, const Corners<float>& radii) {
  QPainter& p = current();
  p.save();
  if (radii == Corners<float>{})
    p.setClipRect(to_rect(bounds), Qt::IntersectClip);
  else
    p.setClipPath(rounded_path(to_rect(bounds), radii), Qt::IntersectClip);
}

void QPainterPainter::pop_clip() { current().restore(); }

void QPainterPainter::push_layer(float opacity, const Bounds& extent) {
  QRect device_rect(0, 0, device_.width(), device_.height());
  QRectF scaled(extent.origin.x * scale_, extent.origin.y * scale_, extent.size.width * scale_,
                extent.size.height * scale_);
  QRect area = scaled.toAlignedRect().intersected(device_rect);
  auto layer = std::make_unique<Layer>();
  layer->device_origin = area.topLeft();
  layer->opacity = opacity;
  layer->image = QImage(std::max(1, area.width()), std::max(1, area.height()), QImage::Format_ARGB32_Premultiplied);
  layer->image.fill(Qt::transparent);
  layer->painter = std::make_unique<QPainter>(&layer->image);
  setup(*layer->painter, layer->device_origin);
  layers_.push_back(std::move(layer));
}

void QPainterPainter::pop_layer() {
  std::unique_ptr<Layer> layer = std::move(layers_.back());
  layers_.pop_back();
  layer->painter->end();
  QPainter& p = current();
  p.save();
  // Draw in device pixels, keeping the clip of the painter below.
  QPoint below = layers_.empty() ? QPoint(0, 0) : layers_.back()->device_origin;
  QTransform device;
  device.translate(-below.x(), -below.y());
  p.setTransform(device);
  p.setOpacity(p.opacity() * layer->opacity);
  p.drawImage(layer->device_origin, layer->image);
  p.restore();
}

namespace {

// The box's background and border at r, through the painter's transform.
void fill_quad(QPainter& p, const QRectF& r, const Quad& q) {
  const Edges<float>& bw = q.border_widths;
  if (q.radii == Corners<float>{}) {
    // Square boxes (page backgrounds, rows) take the rectangle fills, far cheaper than paths.
    if (q.background) p.fillRect(r, brush_for(*q.background, r));
    QColor border = to_qcolor(q.border_color);
    if (bw.top > 0) p.fillRect(QRectF(r.left(), r.top(), r.width(), std::min<qreal>(bw.top, r.height())), border);
    if (bw.bottom > 0)
      p.fillRect(QRectF(r.left(), r.bottom() - bw.bottom, r.width(), std::min<qreal>(bw.bottom, r.height())), border);
    qreal inner_top = r.top() + bw.top, inner_height = std::max<qreal>(0, r.height() - bw.top - bw.bottom);
    if (bw.left > 0 && inner_height > 0) p.fillRect(QRectF(r.left(), inner_top, bw.left, inner_height), border);
    if (bw.right > 0 && inner_height > 0)
      p.fillRect(QRectF(r.right() - bw.right, inner_top, bw.right, inner_height), border);
    return;
  }
  CornerRadii outer = fit_radii(r, q.radii);
  QPainterPath outer_path = rounded_path(r, outer);
  if (q.background) p.fillPath(outer_path, brush_for(*q.background, r));
  if (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) {
    QRectF inner_rect = r.adjusted(bw.left, bw.top, -bw.right, -bw.bottom);
    // Inner corners are the outer ones less the two borders that meet there.
    CornerRadii inner{{std::max(0.f, outer.x[0] - bw.left), std::max(0.f, outer.x[1] - bw.right),
                       std::max(0.f, outer.x[2] - bw.right), std::max(0.f, outer.x[3] - bw.left)},
                      {std::max(0.f, outer.y[0] - bw.top), std::max(0.f, outer.y[1] - bw.top),
                       std::max(0.f, outer.y[2] - bw.bottom), std::max(0.f, outer.y[3] - bw.bottom)}};
    QPainterPath border = outer_path;
    if (inner_rect.width() > 0 && inner_rect.height() > 0) {
      QPainterPath hole = rounded_path(inner_rect, inner);
      if (bw.top > 0 && bw.right > 0 && bw.bottom > 0 && bw.left > 0) {
        border.addPath(hole);
        border.setFillRule(Qt::OddEvenFill);
      } else {
        // Sides without a border share their edge with the hole; a true difference keeps the
        // antialiasing from drawing a hairline along them.
        border = outer_path.subtracted(hole);
      }
    }
    p.fillPath(border, to_qcolor(q.border_color));
  }
}

// Boxes that the raster engine would fill in spans on the thread pool: rounded ones, and square
// ones taller than 24 rows unless they are opaque colours on whole pixels (a plain fill).
bool wants_picture(const QRectF& r, const Quad& q, const Placement& at) {
  if (!(q.radii == Corners<float>{})) return true;
  if (r.height() * at.sy <= 24) return false;
  auto whole = [](double v) { return std::abs(v - std::round(v)) < 1.0 / 256; };
  if (!whole(at.fx) || !whole(at.fy) || !whole(r.width() * at.sx) || !whole(r.height() * at.sy)) return true;
  const Edges<float>& bw = q.border_widths;
  for (float b : {bw.top, bw.right, bw.bottom, bw.left})
    if (b > 0 && (!whole(b * at.sx) || q.border_color.a < 1)) return true;
  if (!q.background) return false;
  const Hsla* c = std::get_if<Hsla>(&*q.background);
  return !c || c->a < 1;
}

QImage quad_picture(const Placement& at, const QRectF& r, const Quad& q, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  p.setWorldTransform(QTransform(at.sx, 0, 0, at.sy, at.fx, at.fy));
  QRectF local(0, 0, r.width(), r.height());
  in_bands(p, local, [&] { fill_quad(p, local, q); });
  return image;
}

}  // namespace

void QPainterPainter::paint_quad(const Quad& q) {
  QPainter& p = current();
  QRectF r = to_rect(q.bounds);
  if (r.width() <= 0 || r.height() <= 0) return;
  auto at = place(p, r);
  if (at && wants_picture(r, q, *at)) {
    int w = int(std::ceil(at->fx + r.width() * at->sx)), h = int(std::ceil(at->fy + r.height() * at->sy));
    if (double(w) * double(h) <= largest_picture) {
      PictureKey key{1, {}};
      float* v = key.v.data();
      for (float f : {float(r.width()), float(r.height()), at->sx, at->sy, at->fx, at->fy, q.radii.top_left,
                      q.radii.top_right, q.radii.bottom_right, q.radii.bottom_left, q.border_widths.top,
                      q.border_widths.right, q.border_widths.bottom, q.border_widths.left})
        *v++ = f;
      push_color(v, q.border_color);
      if (q.background) {
        if (const Hsla* c = std::get_if<Hsla>(&*q.background)) {
          *v++ = 1;
          push_color(v, *c);
        } else {
          const auto& g = std::get<LinearGradient>(*q.background);
          *v++ = 2;
          *v++ = g.angle;
          *v++ = g.from.percentage;
          *v++ = g.to.percentage;
          push_color(v, g.from.color);
          push_color(v, g.to.color);
        }
      }
      const QImage* picture = picture_cache().find(key);
      if (!picture) {
        if (!shows(p, QRect(at->x, at->y, w, h))) return;
        picture = &picture_cache().put(key, quad_picture(*at, r, q, w, h));
      }
      blit(p, *picture, at->x, at->y);
      return;
    }
  }
  in_bands(p, r, [&] { fill_quad(p, r, q); });
}

namespace {

// An outer shadow: the blurred shape without the part under the box (which an outer shadow never
// shows), in the device rectangle area, relative to the box's whole pixel.
QImage outer_shadow_picture(const Placement& at, const QRectF& local, const Corners<float>& radii, const BoxShadow& s,
                            const QRect& area) {
  QTransform to_picture(at.sx, 0, 0, at.sy, at.fx - area.x(), at.fy - area.y());
  QImage mask(area.size(), QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.setWorldTransform(to_picture);
    QRectF shape = local.translated(s.offset.x, s.offset.y).adjusted(-s.spread, -s.spread, s.spread, s.spread);
    in_bands(m, shape, [&] { m.fillPath(rounded_path(shape, spread_radii(radii, s.spread)), Qt::black); });
  }
  // CSS blur radius is twice the deviation.
  blur_alpha(mask, s.blur / 2 * at.sx);
  QImage picture = colorize(mask, to_qcolor(s.color));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setWorldTransform(to_picture);
  p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  in_bands(p, local, [&] { p.fillPath(rounded_path(local, radii), Qt::black); });
  return picture;
}

// An inset shadow: the blurred frame around the shrunk, offset hole, kept inside the box only.
QImage inset_shadow_picture(const Placement& at, const QRectF& local, const Corners<float>& radii, const BoxShadow& s,
                            const QRect& area) {
  float margin = s.blur + std::abs(s.spread) + 1;
  // The mask reaches past the box so that the blur takes in the frame beyond its edges.
  int pad = int(std::ceil((margin + std::max(std::abs(s.offset.x), std::abs(s.offset.y))) * std::max(at.sx, at.sy)));
  QRect outer = area.adjusted(-pad, -pad, pad, pad);
  QTransform to_mask(at.sx, 0, 0, at.sy, at.fx - outer.x(), at.fy - outer.y());
  QImage mask(outer.size(), QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.setWorldTransform(to_mask);
    QPainterPath frame;
    QRectF all = to_mask.inverted().mapRect(QRectF(mask.rect())).adjusted(-1, -1, 1, 1);
    frame.addRect(all);
    QRectF hole = local.adjusted(s.spread, s.spread, -s.spread, -s.spread).translated(s.offset.x, s.offset.y);
    if (hole.width() > 0 && hole.height() > 0) frame.addPath(rounded_path(hole, spread_radii(radii, -s.spread)));
    frame.setFillRule(Qt::OddEvenFill);
    in_bands(m, all, [&] { m.fillPath(frame, Qt::black); });
  }
  blur_alpha(mask, s.blur / 2 * at.sx);
  QImage picture = colorize(mask, to_qcolor(s.color)).copy(QRect(QPoint(pad, pad), area.size()));
  QImage inside(area.size(), QImage::Format_Alpha8);
  inside.fill(0);
  {
    QPainter b(&inside);
    b.setRenderHint(QPainter::Antialiasing);
    b.setWorldTransform(QTransform(at.sx, 0, 0, at.sy, at.fx - area.x(), at.fy - area.y()));
    in_bands(b, local, [&] { b.fillPath(rounded_path(local, radii), Qt::black); });
  }
  keep_inside(picture, inside);
  return picture;
}

}  // namespace

void QPainterPainter::paint_shadow(const Bounds& box, const Corners<float>& radii, const BoxShadow& s) {
  if (s.color.transparent()) return;
  QPainter& p = current();
  QRectF r = to_rect(box);
  if (r.width() <= 0 || r.height() <= 0) return;
  float margin = s.blur + std::abs(s.spread) + 1;
  if (auto at = place(p, r)) {
    QRectF local(0, 0, r.width(), r.height());
    QRectF reach = s.inset ? local
                           : local.translated(s.offset.x, s.offset.y).adjusted(-margin, -margin, margin, margin);
    double left = at->fx + reach.left() * at->sx, top = at->fy + reach.top() * at->sy;
    double right = at->fx + reach.right() * at->sx, bottom = at->fy + reach.bottom() * at->sy;
    QRect area(int(std::floor(left)), int(std::floor(top)), 0, 0);
    area.setRight(int(std::ceil(right)) - 1);
    area.setBottom(int(std::ceil(bottom)) - 1);
    if (!area.isEmpty() && double(area.width()) * double(area.height()) <= largest_picture) {
      PictureKey key{s.inset ? 3 : 2, {}};
      float* v = key.v.data();
      for (float f : {float(r.width()), float(r.height()), at->sx, at->sy, at->fx, at->fy, radii.top_left,
                      radii.top_right, radii.bottom_right, radii.bottom_left, s.offset.x, s.offset.y, s.blur, s.spread})
        *v++ = f;
      push_color(v, s.color);
      const QImage* picture = picture_cache().find(key);
      if (!picture) {
        if (!shows(p, area.translated(at->x, at->y))) return;
        picture = &picture_cache().put(key, s.inset ? inset_shadow_picture(*at, local, radii, s, area)
                                                    : outer_shadow_picture(*at, local, radii, s, area));
      }
      blit(p, *picture, at->x + area.x(), at->y + area.y());
      return;
    }
  }
  // Elsewhere (OpenGL, huge shadows) the shape without its place, drawn under a clip.
  int kw = int(std::ceil(r.width() * scale_)), kh = int(std::ceil(r.height() * scale_));
  PictureKey key{s.inset ? 5 : 4, {}};
  float* v = key.v.data();
  for (float f : {float(kw), float(kh), radii.top_left, radii.top_right, radii.bottom_right, radii.bottom_left, s.blur,
                  s.spread, scale_})
    *v++ = f;
  push_color(v, s.color);
  const QImage* picture = picture_cache().find(key);
  if (!picture) {
    int pad = int(std::ceil(margin * scale_));
    QImage mask(kw + 2 * pad, kh + 2 * pad, QImage::Format_Alpha8);
    mask.fill(0);
    {
      QPainter m(&mask);
      m.setRenderHint(QPainter::Antialiasing);
      m.translate(pad, pad);
      m.scale(scale_, scale_);
      QRectF local(0, 0, r.width(), r.height());
      if (!s.inset) {
        m.fillPath(rounded_path(local.adjusted(-s.spread, -s.spread, s.spread, s.spread), spread_radii(radii, s.spread)),
                   Qt::black);
      } else {
        QPainterPath frame;
        frame.addRect(local.adjusted(-margin, -margin, margin, margin));
        QRectF hole = local.adjusted(s.spread, s.spread, -s.spread, -s.spread);
        if (hole.width() > 0 && hole.height() > 0) frame.addPath(rounded_path(hole, spread_radii(radii, -s.spread)));
        frame.setFillRule(Qt::OddEvenFill);
        m.fillPath(frame, Qt::black);
      }
    }
    // CSS blur radius is twice the deviation.
    blur_alpha(mask, s.blur / 2 * scale_);
    picture = &picture_cache().put(key, colorize(mask, to_qcolor(s.color)));
  }
  int pad = (picture->width() - kw) / 2;
  p.save();
  QPainterPath box_path = rounded_path(r, radii);
  if (s.inset) {
    p.setClipPath(box_path, Qt::IntersectClip);
  } else {
    // An outer shadow never shows under its own box.
    QPainterPath outside;
    outside.addRect(r.adjusted(-margin * 4 - std::abs(s.offset.x), -margin * 4 - std::abs(s.offset.y),
                               margin * 4 + std::abs(s.offset.x), margin * 4 + std::abs(s.offset.y)));
    outside.addPath(box_path);
    outside.setFillRule(Qt::OddEvenFill);
    p.setClipPath(outside, Qt::IntersectClip);
  }
  QRectF target(r.left() + s.offset.x - float(pad) / scale_, r.top() + s.offset.y - float(pad) / scale_,
                float(picture->width()) / scale_, float(picture->height()) / scale_);
  in_bands(p, target, [&] { p.drawImage(target, *picture); });
  p.restore();
}

void QPainterPainter::paint_text(const TextLayout& layout, Point origin) {
  if (auto* qt_layout = dynamic_cast<const QtTextLayout*>(&layout)) qt_layout->draw(current(), origin);
}

void QPainterPainter::paint_svg(const std::string& path, const Bounds& bounds, Hsla color, float rotation) {
  int w = int(std::lround(bounds.size.width * scale_)), h = int(std::lround(bounds.size.height * scale_));
  const QImage* icon = tinted_svg(path, w, h, to_qcolor(color));
  if (!icon) return;
  QPainter& p = current();
  p.save();
  QRectF r = to_rect(bounds);
  if (rotation != 0) {
    p.translate(r.center());
    p.rotate(double(rotation) * 180.0 / 3.14159265358979);
    p.translate(-r.center());
  }
  p.drawImage(r, *icon);
  p.restore();
}

void QPainterPainter::paint_image(const ImageDraw& d) {
  if (!d.image || d.image->width() <= 0 || d.image->height() <= 0) return;
  QImage image = qimage_of(*d.image);
  QRectF source = d.source ? to_rect(*d.source) : QRectF(0, 0, image.width(), image.height());
  QRectF target = to_rect(d.bounds);
  if (source.width() <= 0 || source.height() <= 0 || target.width() <= 0 || target.height() <= 0) return;
  double sa = source.width() / source.height(), ta = target.width() / target.height();
  if (d.fit == ImageFit::cover) {
    // Crop the picture to the box's shape, centred.
    if (sa > ta) {
      double w = source.height() * ta;
      source = QRectF(source.center().x() - w / 2, source.top(), w, source.height());
    } else {
      double h = source.width() / ta;
      source = QRectF(source.left(), source.center().y() - h / 2, source.width(), h);
    }
  } else if (d.fit == ImageFit::contain) {
    if (sa > ta) {
      double h = target.width() / sa;
      target = QRectF(target.left(), target.center().y() - h / 2, target.width(), h);
    } else {
      double w = target.height() * sa;
      target = QRectF(target.center().x() - w / 2, target.top(), w, target.height());
    }
  }
  QPainter& p = current();
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, d.sampling == Sampling::bilinear);
  p.setOpacity(p.opacity() * std::clamp(d.opacity, 0.f, 1.f));
  if (!(d.radii == Corners<float>{})) p.setClipPath(rounded_path(to_rect(d.bounds), d.radii), Qt::IntersectClip);
  p.drawImage(target, image, source);
  p.restore();
}

void QPainterPainter::release_image(std::uint64_t image_id) {
  std::lock_guard lock(image_mutex);
  converted_images().erase(image_id);
}

}  // namespace corvane::ui::qt
