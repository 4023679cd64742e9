#include <corvane/ui/testing/harness.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>

namespace corvane::ui {
namespace {

const std::filesystem::path data_dir = CORVANE_TEST_DATA_DIR;

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Image, DecodesToStraightBgra) {
  testing::Harness h{10, 10};  // the decoders need the application
  auto image = decode_image(read_file(data_dir / "checker.png"), 0);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ((*image)->width(), 8);
  EXPECT_EQ((*image)->height(), 4);
  EXPECT_EQ((*image)->alpha(), Alpha::straight);
  const auto& px = (*image)->bgra();
  // (0, 0) is green at half opacity, not premultiplied; (2, 0) blue.
  EXPECT_EQ((std::vector<std::uint8_t>{px[0], px[1], px[2], px[3]}), (std::vector<std::uint8_t>{0, 255, 0, 128}));
  EXPECT_EQ((std::vector<std::uint8_t>{px[8], px[9], px[10], px[11]}), (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST(Image, SizeBoundKeepsTheAspect) {
  testing::Harness h{10, 10};
  auto image = decode_image(read_file(data_dir / "checker.png"), 4);
  ASSERT_TRUE(image);
  EXPECT_EQ((*image)->width(), 4);
  EXPECT_EQ((*image)->height(), 2);
}

TEST(Image, BrokenBytesAreAnError) {
  testing::Harness h{10, 10};
  auto bytes = read_file(data_dir / "checker.png");
  bytes.resize(30);
  EXPECT_FALSE(decode_image(bytes, 0));
  EXPECT_FALSE(decode_image({}, 0));
}

TEST(Image, DecodesOffTheCallingThread) {
  testing::Harness h{10, 10};
  std::promise<std::pair<std::thread::id, bool>> done;
  decode_image_async(read_file(data_dir / "checker.png"), 0, [&](std::expected<ImageRef, std::string> r) {
    done.set_value({std::this_thread::get_id(), r.has_value()});
  });
  auto [thread, ok] = done.get_future().get();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(thread != std::this_thread::get_id());
}

TEST(Image, EachImageHasItsOwnIdentity) {
  Image a(1, 1, Alpha::straight, {0, 0, 0, 0}), b(1, 1, Alpha::straight, {0, 0, 0, 0});
  EXPECT_NE(a.id(), b.id());
}

// Stretched with nearest-neighbour and bilinear sampling, cover-fit, cropped, and with radii.
TEST(Image, DrawingGolden) {
  testing::Harness h{320, 90};
  auto image = decode_image(read_file(data_dir / "checker.png"), 0);
  ASSERT_TRUE(image);
  ImageRef picture = *image;
  h.draw([&](Window&) {
    return div()
        .size_full()
        .bg(white())
        .flex_row()
        .gap(px(10))
        .p(px(10))
        .child(img(picture).id("nearest").w(px(60)).h(px(30)).sampling(Sampling::nearest))
        .child(img(picture).id("bilinear").w(px(60)).h(px(30)))
        .child(img(picture).id("cover").size(px(40)).object_fit(ImageFit::cover).sampling(Sampling::nearest))
        .child(img(picture).id("crop").size(px(40)).crop({{2, 0}, {2, 2}}).sampling(Sampling::nearest))
        .child(
            img(picture).id("round").size(px(50)).rounded(25).object_fit(ImageFit::cover).sampling(Sampling::nearest));
  });
  int w = 0;
  auto px = h.render_rgba(&w);
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(11 + 15, 11), (std::vector<int>{0, 0, 255, 255}));        // nearest: the third column is blue
  EXPECT_EQ(pixel(200 + 20, 10 + 20), (std::vector<int>{0, 0, 255, 255}));  // the crop is all blue
  auto result = h.compare_golden(data_dir / "goldens" / "images.png");
  EXPECT_TRUE(result.ok) << result.message;
  h.window().release_image(picture);
  h.render_rgba();  // the back end lets go of its copy at the next paint
}

}  // namespace
}  // namespace corvane::ui
