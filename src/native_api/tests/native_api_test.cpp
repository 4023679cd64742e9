#include "native_api/native_api.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::native_api {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, fs::path>>;
using Read = std::vector<std::pair<std::string, std::string>>;

TEST(ReadListedFiles, ReadsInListOrderWithoutUsesJson) {
  test::TempDir dir;
  test::write_file(dir.path() / "b.rs", "fn b() {}");
  test::write_file(dir.path() / "a.rs", std::string("a\0b", 3));
  test::write_file(dir.path() / "empty.rs", "");
  const Entries entries{{"src/b.rs", dir.path() / "b.rs"},
                        {"uses.json", dir.path() / "missing-but-skipped"},
                        {"src/a.rs", dir.path() / "a.rs"},
                        {"src/empty.rs", dir.path() / "empty.rs"}};
  auto read = read_listed_files(entries);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (Read{{"src/b.rs", "fn b() {}"}, {"src/a.rs", std::string("a\0b", 3)}, {"src/empty.rs", ""}}));
  EXPECT_EQ(read_listed_files(Entries{}), Read{});
}

TEST(ReadListedFiles, TheFirstUnreadableFileIsTheResult) {
  test::TempDir dir;
  test::write_file(dir.path() / "a.rs", "a");
  fs::create_directories(dir.path() / "folder.rs");
  const Entries entries{{"a.rs", dir.path() / "a.rs"},
                        {"gone.rs", dir.path() / "gone.rs"},
                        {"folder.rs", dir.path() / "folder.rs"}};
  auto read = read_listed_files(entries);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (dir.path() / "gone.rs").string() + ": No such file or directory");
  auto folder = read_listed_files(Entries{entries[2]});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), (dir.path() / "folder.rs").string() + ": not a regular file");
}

}  // namespace
}  // namespace corvane::native_api
