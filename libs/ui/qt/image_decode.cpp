#include <corvane/ui/image.hpp>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <thread>

namespace corvane::ui {

std::expected<ImageRef, std::string> decode_image(const std::vector<std::uint8_t>& bytes, int max_side) {
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (size.isValid() && max_side > 0 && (size.width() > max_side || size.height() > max_side)) {
    // Decode straight to the bounded size, so a huge picture never lands in memory whole.
    reader.setScaledSize(size.scaled(max_side, max_side, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return std::unexpected("The picture could not be read: " + reader.errorString().toStdString());
  if (max_side > 0 && (image.width() > max_side || image.height() > max_side))
    image = image.scaled(max_side, max_side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  image = image.convertToFormat(QImage::Format_ARGB32);
  std::vector<std::uint8_t> bgra(std::size_t(image.width()) * std::size_t(image.height()) * 4);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(bgra.data() + std::size_t(y) * std::size_t(image.width()) * 4, image.constScanLine(y),
                std::size_t(image.width()) * 4);
  return std::make_shared<const Image>(image.width(), image.height(), Alpha::straight, std::move(bgra));
}

void decode_image_async(std::vector<std::uint8_t> bytes, int max_side,
                        std::function<void(std::expected<ImageRef, std::string>)> done) {
  std::thread([bytes = std::move(bytes), max_side, done = std::move(done)] {
    done(decode_image(bytes, max_side));
  }).detach();
}

}  // namespace corvane::ui
