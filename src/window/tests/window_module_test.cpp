#include <corvane/test/child_process.hpp>
#include <corvane/test/temp_home.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace corvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  auto be = [&](int at) {
    return std::uint32_t(header[at]) << 24 | std::uint32_t(header[at + 1]) << 16 | std::uint32_t(header[at + 2]) << 8 |
           std::uint32_t(header[at + 3]);
  };
  return {be(16), be(20)};
}

class WindowModule : public test::HomeTest {
 protected:
  test::RunOptions headless() const {
    test::RunOptions options;
    options.env = home.environment();
    // No display server of any kind.
    options.env["DISPLAY"] = std::nullopt;
    options.env["WAYLAND_DISPLAY"] = std::nullopt;
    options.env["QT_QPA_PLATFORM"] = std::nullopt;
    return options;
  }
};

TEST_F(WindowModule, SnapshotHookRendersTheViewWithoutADisplay) {
  auto png = home.root() / "snapshot.png";
  auto options = headless();
  options.env["CORVANE_TEST_UI_SNAPSHOT"] = png.string();
  auto r = test::run_launcher({}, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(std::filesystem::exists(png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  EXPECT_EQ(png_size(png), (std::pair<std::uint32_t, std::uint32_t>{1180, 760}));
}

TEST_F(WindowModule, SnapshotIntoAnUnwritablePlaceFails) {
  auto options = headless();
  options.env["CORVANE_TEST_UI_SNAPSHOT"] = (home.root() / "missing" / "folder" / "s.png").string();
  auto r = test::run_launcher({}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("could not write the snapshot"));
}

TEST_F(WindowModule, CommandsLoadNoQtLibrary) {
  auto options = headless();
  options.env["LD_DEBUG"] = "files";
  auto r = test::run_launcher({"--version"}, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The loader's trace is there (it names libcurl), and no Qt library is in it.
  EXPECT_THAT(r.err, HasSubstr("libcurl"));
  EXPECT_THAT(r.err, Not(HasSubstr("libQt6")));
  EXPECT_THAT(r.err, Not(HasSubstr("corvane-window")));
}

TEST_F(WindowModule, WithoutTheHookTheNoticeStays) {
  auto r = test::run_launcher({}, headless());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, HasSubstr("the window is not built yet"));
}

}  // namespace
}  // namespace corvane
