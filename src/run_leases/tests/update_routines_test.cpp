#include "run_leases/update_routines.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "corvane/base/digest.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::run_leases {
namespace {

namespace fs = std::filesystem;

const std::string hex32 = "0123456789abcdefABCDEF0123456789";
const std::string staging = "1234-" + hex32;

void write(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(StagingFolders, SafeJoinFindsOnlyAFolderBelowTheBaseWithAPlainPathInside) {
  const fs::path base = "/data/updates";
  struct Case {
    fs::path path;
    std::optional<fs::path> found;
  };
  for (const auto& c : std::vector<Case>{
           {base / staging / "file", base / staging},
           {base / staging / "a" / "b.exe", base / staging},
           {base / ("+0-" + hex32) / "x", base / ("+0-" + hex32)},
           {base / staging, std::nullopt},                             // nothing inside
           {base / staging / "", std::nullopt},                        // only a trailing separator
           {base / ".." / "x", std::nullopt},
           {base / staging / ".." / ".." / "etc", std::nullopt},
           {base / staging / "." / "x", std::nullopt},
           {base / ("1234-" + hex32.substr(1)) / "x", std::nullopt},  // 31 digits
           {base / ("1234-" + hex32 + "0") / "x", std::nullopt},      // 33 digits
           {base / ("1234-" + hex32.substr(1) + "g") / "x", std::nullopt},
           {base / ("4294967296-" + hex32) / "x", std::nullopt},      // beyond 32 bits
           {base / ("4294967295-" + hex32) / "x", base / ("4294967295-" + hex32)},
           {base / ("-" + hex32) / "x", std::nullopt},
           {base / ("+-" + hex32) / "x", std::nullopt},
           {base / ("12a-" + hex32) / "x", std::nullopt},
           {fs::path("/data/other") / staging / "x", std::nullopt},
           {fs::path("/data/updates2") / staging / "x", std::nullopt},  // a prefix by text only
           {fs::path("/data") / staging / "x", std::nullopt},
           {fs::path("data/updates") / staging / "x", std::nullopt},
       })
    EXPECT_EQ(safe_join(base, c.path), c.found) << c.path;
  EXPECT_EQ(safe_join(base / "", base / staging / "x"), base / staging) << "a base with a trailing separator";
}

TEST(StagingFolders, RemoveInsideRemovesTheStagingFolderAndNeverFollowsALink) {
  test::TempDir dir;
  const fs::path base = dir.path() / "updates";
  const fs::path outside = dir.path() / "keep";
  write(outside / "precious.txt", "keep me");
  write(base / staging / "bin" / "corvane-launcher", "new");
  fs::create_directory_symlink(outside, base / staging / "link-to-keep");

  ASSERT_TRUE(remove_inside(base, base / staging / "bin" / "corvane-launcher"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(base / staging)));
  EXPECT_TRUE(fs::exists(base));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));

  // A staging name that is itself a link to a folder outside: the link goes, its target stays.
  fs::create_directory_symlink(outside, base / staging);
  ASSERT_TRUE(remove_inside(base, base / staging / "precious.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(base / staging)));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));

  // Refusals remove nothing.
  for (const auto& path : {base / ".." / "keep" / "precious.txt", outside / "precious.txt", outside,
                           base / ("1-" + hex32.substr(1)) / "x"}) {
    auto refused = remove_inside(base, path);
    ASSERT_FALSE(refused) << path;
    EXPECT_NE(refused.error().find("is not inside an update staging folder"), std::string::npos);
  }
  write(base / ("1-" + hex32.substr(1)) / "x", "");
  EXPECT_FALSE(remove_inside(base, base / ("1-" + hex32.substr(1)) / "x"));
  EXPECT_TRUE(fs::exists(base / ("1-" + hex32.substr(1)) / "x"));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
}

TEST(FileFingerprint, IsTheStampAndTheDigestOfARegularFileOnly) {
  test::TempDir dir;
  const fs::path file = dir.path() / "archive.tar.gz";
  write(file, "hello");
  auto print = file_fingerprint(file);
  ASSERT_TRUE(print);
  const auto space = print->find(' ');
  ASSERT_NE(space, std::string::npos);
  EXPECT_EQ(print->substr(space + 1), digest::sha256_hex("hello"));
  EXPECT_TRUE(print->starts_with("5:"));
  EXPECT_EQ(file_fingerprint(file), print) << "an unchanged file keeps its fingerprint";

  write(file, "hellO");
  auto changed = file_fingerprint(file);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed, print) << "the same size rewritten changes the stamp and the digest";

  fs::create_symlink(file, dir.path() / "link");
  EXPECT_EQ(file_fingerprint(dir.path() / "link"), std::nullopt);
  EXPECT_EQ(file_fingerprint(dir.path() / "missing"), std::nullopt);
  EXPECT_EQ(file_fingerprint(dir.path()), std::nullopt);
}

TEST(DocsInstallUrl, DropsEveryTrailingSlash) {
  EXPECT_EQ(docs_install_url("https://corvane.example///"), "https://corvane.example/docs/install");
  EXPECT_EQ(docs_install_url("http://127.0.0.1:8080"), "http://127.0.0.1:8080/docs/install");
  EXPECT_EQ(docs_install_url(""), "/docs/install");
}

}  // namespace
}  // namespace corvane::run_leases
