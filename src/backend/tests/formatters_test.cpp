#include "backend/formatters.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "corvane/base/digest.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane {
namespace {

TEST(Formatters, SizeText) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 kB"},
               {1, "1 kB"},
               {999'999, "1000 kB"},
               {1'000'000, "1.0 MB"},
               {2'345'678, "2.3 MB"},
               {999'999'999, "1000.0 MB"},
               {1'000'000'000, "1.00 GB"},
               {1'500'000'000, "1.50 GB"}};
  for (const auto& c : cases) EXPECT_EQ(backend::format_size(c.bytes), c.text) << c.bytes;
}

TEST(Formatters, FileStampAndDigest) {
  test::TempDir dir;
  const auto path = dir.path() / "file";
  test::write_file(path, "0123456789");
  struct stat first {
  }, again{};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);
  ASSERT_EQ(::stat(path.c_str(), &again), 0);
  EXPECT_EQ(backend::file_stamp_text(first), backend::file_stamp_text(again));
  EXPECT_TRUE(backend::file_stamp_text(first).starts_with("10:"));
  struct timespec times[2] = {{0, UTIME_OMIT}, {first.st_mtim.tv_sec + 5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_EQ(::stat(path.c_str(), &again), 0);
  EXPECT_NE(backend::file_stamp_text(first), backend::file_stamp_text(again));

  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
  EXPECT_EQ(backend::sha256_file_hex(fd), digest::sha256_hex("456789"));
  EXPECT_EQ(backend::sha256_file_hex(fd), digest::sha256_hex(""));
  ::close(fd);
  EXPECT_FALSE(backend::sha256_file_hex(-1));
}

TEST(Formatters, GraphicsApiLine) {
  struct Case {
    const char* line;
    const char* after;
  } cases[] = {
      {"graphicsApi:dx12\n", "graphicsApi:auto\n"},   {"graphicsApi:dx12\r\n", "graphicsApi:auto\r\n"},
      {" graphicsApi :dx12", " graphicsApi :auto"},   {"graphicsApiX:dx12\n", "graphicsApiX:dx12\n"},
      {"#graphicsApi:dx12\n", "#graphicsApi:dx12\n"}, {"no colon\n", "no colon\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(api_fallback::set_graphics_api_line("auto", c.line), c.after) << c.line;
}

}  // namespace
}  // namespace corvane
