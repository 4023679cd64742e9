#pragma once

#include <corvane/ui/geometry.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::ui {

enum class Alpha : unsigned char { straight, premultiplied };
enum class Sampling : unsigned char { bilinear, nearest };
enum class ImageFit : unsigned char { fill, cover, contain };

// Decoded pixels in BGRA byte order, rows packed. Each image has its own id, so back ends can
// keep their copy (a texture, a converted picture) until the image is released.
class Image {
 public:
  Image(int width, int height, Alpha alpha, std::vector<std::uint8_t> bgra);
  std::uint64_t id() const { return id_; }
  int width() const { return width_; }
  int height() const { return height_; }
  Alpha alpha() const { return alpha_; }
  const std::vector<std::uint8_t>& bgra() const { return bgra_; }

 private:
  std::uint64_t id_;
  int width_;
  int height_;
  Alpha alpha_;
  std::vector<std::uint8_t> bgra_;
};

using ImageRef = std::shared_ptr<const Image>;

// Decodes PNG, JPEG, WebP, GIF (first frame), TIFF and the other formats of the image plug-ins,
// scaled down (keeping the aspect) so that neither side exceeds max_side.
std::expected<ImageRef, std::string> decode_image(const std::vector<std::uint8_t>& bytes, int max_side);

// Decodes on a worker thread and hands the result to done on that thread; the caller moves it
// to the UI thread (a channel), so decoding never blocks a frame.
void decode_image_async(std::vector<std::uint8_t> bytes, int max_side,
                        std::function<void(std::expected<ImageRef, std::string>)> done);

}  // namespace corvane::ui
