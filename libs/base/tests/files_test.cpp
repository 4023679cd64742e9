#include "corvane/base/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvane/test/temp_home.hpp"

namespace corvane {
namespace {

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WriteAtomic, ReplacesTheFileAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  auto path = dir.path() / "settings.json";
  ASSERT_TRUE(files::write_atomic(path, "first"));
  ASSERT_TRUE(files::write_atomic(path, "second, longer"));
  EXPECT_EQ(test::read_file(path), "second, longer");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteAtomic, UsesTheGivenTemporaryName) {
  test::TempDir dir;
  // A stale temporary file of an earlier crash is simply overwritten.
  test::write_file(dir.path() / "data.json.tmp", "stale");
  ASSERT_TRUE(files::write_atomic(dir.path() / "data.json", "{}", {.temp_name = "data.json.tmp"}));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.json"});
}

TEST(WriteAtomic, FailureKeepsTheOldFileAndLeavesNothingBehind) {
  test::TempDir dir;
  // The target is a non-empty folder, so the rename must fail after the temporary file was written.
  std::filesystem::create_directories(dir.path() / "target" / "inside");
  auto result = files::write_atomic(dir.path() / "target", "bytes");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("target"), std::string::npos);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});

  auto missing = files::write_atomic(dir.path() / "no-such-folder" / "file", "bytes");
  EXPECT_FALSE(missing);
}

TEST(WriteAtomic, OwnerOnlyFilesAreNotReadableByOthers) {
  test::TempDir dir;
  auto path = dir.path() / "secret.json";
  test::write_file(path, "old");
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(files::write_atomic(path, "new", {.owner_only = true}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ReadFile, ReadsWholeFilesAndNamesMissingOnes) {
  test::TempDir dir;
  std::string big(300000, 'x');
  big[299999] = 'y';
  test::write_file(dir.path() / "big", big);
  EXPECT_EQ(files::read(dir.path() / "big").value(), big);
  auto missing = files::read(dir.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing"), std::string::npos);
}

TEST(SafeComponent, RefusesNamesThatLeaveTheirFolder) {
  struct Case {
    std::string name;
    bool ok;
  };
  const Case cases[] = {
      {"sodium-0.5.jar", true}, {"Über Pack", true}, {".hidden", true},
      {"", false},  {".", false}, {"..", false}, {"a/b", false}, {"a\\b", false},
      {std::string("a\0b", 3), false}, {"C:evil", false}, {"name.", false}, {"name ", false}, {"tab\there", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::safe_component(c.name).has_value(), c.ok) << "name: " << c.name;
  }
}

}  // namespace
}  // namespace corvane
