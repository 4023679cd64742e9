// Unpacking release archives: what an archive may hold, and that nothing lands outside the
// target folder whatever it holds.

#include "releases/unpack.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "corvane/test/fake_github.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::releases {
namespace {

namespace fs = std::filesystem;
using test::TarEntry;
using ::testing::HasSubstr;
using Kind = TarEntry::Kind;

struct Unpacked {
  test::TempDir dir;
  fs::path target() const { return dir.path() / "stage" / "unpacked"; }
  fs::path outside() const { return dir.path() / "outside"; }

  std::expected<void, std::string> run(const std::vector<TarEntry>& entries, const UnpackLimits& limits = {}) {
    test::write_file(outside() / "kept.txt", "kept");
    test::write_file(dir.path() / "archive.tar.gz", test::make_tar_gz(entries));
    return unpack_archive(dir.path() / "archive.tar.gz", ArchiveKind::tar_gz, target(), limits);
  }
};

TEST(Unpack, RefusesEntriesThatLeaveTheFolderOrAreNoPlainFiles) {
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
    const char* error;
  } cases[] = {
      {"parent", {{"../x", "escape"}}, "../x leaves its folder"},
      {"deep parent", {{"a/", "", Kind::folder, 0755}, {"a/../../x", "escape"}}, "a/../../x leaves its folder"},
      {"absolute", {{"/tmp/corvane-unpack-absolute", "escape"}}, "is an absolute path"},
      {"symlink then a write through it",
       {{"link", "../../outside", Kind::symlink}, {"link/kept.txt", "overwritten"}},
       "link is a link"},
      {"hard link", {{"a.txt", "a"}, {"b.txt", "a.txt", Kind::hardlink}}, "b.txt is a hard link"},
      {"hard link out", {{"b.txt", "/etc/passwd", Kind::hardlink}}, "b.txt is a hard link"},
      {"fifo", {{"pipe", "", Kind::fifo}}, "pipe is no plain file or folder"},
  };
  for (const auto& c : cases) {
    Unpacked u;
    auto result = u.run(c.entries);
    ASSERT_FALSE(result) << c.what;
    EXPECT_THAT(result.error(), HasSubstr(c.error)) << c.what;
    // Everything written stays below the target; the rest of the folder is as it was.
    auto outside = test::tree_snapshot(u.outside());
    EXPECT_EQ(outside, (std::map<std::string, std::string>{{"kept.txt", "file:kept"}})) << c.what;
    for (const auto& [name, kind] : test::tree_snapshot(u.dir.path()))
      EXPECT_TRUE(name.starts_with("stage") || name.starts_with("outside") || name == "archive.tar.gz") << name;
    EXPECT_FALSE(fs::exists("/tmp/corvane-unpack-absolute"));
    EXPECT_FALSE(fs::exists(u.dir.path() / "x"));
  }
}

TEST(Unpack, WritesFilesAndFoldersWithTheirExecuteBitsOnly) {
  Unpacked u;
  auto result = u.run({{"./", "", Kind::folder, 0755},
                       {"./game/", "", Kind::folder, 0755},
                       {"./game/corvane-client", "program", Kind::file, 04755},
                       {"./game/tools/helper", "tool", Kind::file, 02750},
                       {"./game/data.txt", "first", Kind::file, 0600},
                       {"./game/data.txt", "second", Kind::file, 0644}});
  ASSERT_TRUE(result) << result.error();
  const fs::path game = u.target() / "game";
  EXPECT_EQ(test::read_file(game / "corvane-client"), "program");
  EXPECT_EQ(test::read_file(game / "data.txt"), "second");
  struct stat st {};
  ASSERT_EQ(::stat((game / "corvane-client").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((game / "tools" / "helper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST(Unpack, CapsEntriesAndBytes) {
  std::vector<TarEntry> many;
  for (int i = 0; i < 5; ++i) many.push_back({"f" + std::to_string(i), "12345"});
  {
    Unpacked u;
    auto result = u.run(many, {.total_bytes = 1 << 20, .entries = 4});
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("more than 4 entries"));
  }
  {
    Unpacked u;
    auto result = u.run(many, {.total_bytes = 24, .entries = 100});
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("more than 24 bytes"));
  }
  Unpacked u;
  EXPECT_TRUE(u.run(many, {.total_bytes = 25, .entries = 5}));
}

TEST(Unpack, ABrokenArchiveIsAnError) {
  test::TempDir dir;
  test::write_file(dir.path() / "archive.tar.gz", "not gzip at all");
  auto result = unpack_archive(dir.path() / "archive.tar.gz", ArchiveKind::tar_gz, dir.path() / "out");
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error(), HasSubstr("archive.tar.gz"));
}

}  // namespace
}  // namespace corvane::releases
