#include "instances/mrpack.hpp"

#include <zip.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corvane/test/temp_home.hpp"

namespace corvane::instances_mrpack {
namespace {

namespace fs = std::filesystem;

struct CloseZip {
  void operator()(zip* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip, CloseZip>;

// An archive with these raw entry names; `cp437` stores them as code page 437.
fs::path make_zip(const fs::path& path, const std::vector<std::string>& names, bool cp437) {
  int err = 0;
  zip* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(archive, nullptr);
  for (const auto& name : names) {
    zip_source_t* source = zip_source_buffer(archive, "x", 1, 0);
    EXPECT_GE(zip_file_add(archive, name.c_str(), source, cp437 ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8), 0) << name;
  }
  EXPECT_EQ(zip_close(archive), 0);
  return path;
}

ZipHandle open_zip(const fs::path& path) {
  int err = 0;
  return ZipHandle(zip_open(path.c_str(), ZIP_RDONLY, &err));
}

TEST(ArchiveHasEntry, MatchesWholeNamesInEitherEncoding) {
  test::TempDir dir;
  auto utf8 = open_zip(make_zip(dir.path() / "a.mrpack", {"modrinth.index.json", "overrides/café.txt"}, false));
  // 0x82 is é in code page 437.
  auto old = open_zip(make_zip(dir.path() / "b.zip", {"overrides/caf\x82.txt"}, true));
  ASSERT_TRUE(utf8 && old);

  struct Case {
    zip* archive;
    bool already;
    std::string name;
    bool found;
  };
  for (const Case& c : std::vector<Case>{
           {utf8.get(), false, "modrinth.index.json", true},
           {utf8.get(), false, "overrides/café.txt", true},
           {utf8.get(), false, "modrinth.index", false},
           {utf8.get(), false, "/modrinth.index.json", false},
           {utf8.get(), false, "MODRINTH.INDEX.JSON", false},
           {utf8.get(), true, "anything", true},
           {old.get(), false, "overrides/café.txt", true},
           {old.get(), false, "overrides/caf\x82.txt", false},
       }) {
    EXPECT_EQ(archive_has_entry(c.already, c.archive, c.name), c.found) << c.name;
  }
}

}  // namespace
}  // namespace corvane::instances_mrpack
