// The version store: which folders count as installed and their order.

#include "backend/versions.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "backend/nightly_table.hpp"
#include "backend/settings_file.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

namespace fs = std::filesystem;

class VersionStore : public test::HomeTest {
 protected:
  fs::path root() const { return home.launcher_home() / "versions"; }
  void install(const std::string& tag) { test::write_file(root() / tag / ".installed", ""); }
};

TEST_F(VersionStore, OnlyMarkedFoldersNewestFirst) {
  EXPECT_EQ(scan_installed_versions(root()), std::vector<std::string>{});
  EXPECT_EQ(choose_installed_version(std::nullopt).error(),
            "No version is installed yet. Run `corvane-launcher install latest` to get one.");
  for (auto tag : {"v2026.9.1", "v2026.10.13", "v0.2.97", "nightly-2026-03-01-b", "nightly-2026-03-01-a", "native"})
    install(tag);
  test::write_file(root() / "v2027.1.1" / "corvane-client", "unfinished");
  test::write_file(root() / "notes.txt", "a file");
  EXPECT_EQ(installed_versions(), (std::vector<std::string>{"nightly-2026-03-01-b", "nightly-2026-03-01-a", "v0.2.97",
                                                            "v2026.10.13", "v2026.9.1", "native"}));
  EXPECT_TRUE(is_version_installed("v0.2.97"));
  EXPECT_FALSE(is_version_installed("v2027.1.1"));
  EXPECT_FALSE(is_version_installed("../versions/v0.2.97"));
  EXPECT_EQ(choose_installed_version(std::string("v2027.1.1")).error(), "v2027.1.1 is not installed.");
  // A Nightly wins over the selection.
  Settings s;
  s.selected = "v0.2.97";
  ASSERT_TRUE(settings_file::save(s));
  EXPECT_EQ(choose_installed_version(std::nullopt), "nightly-2026-03-01-b");
}

TEST_F(VersionStore, TagsBecomePathsOnlyWhenSafe) {
  EXPECT_EQ(version_dir("v1.0.0"), root() / "v1.0.0");
  for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                               std::string_view("a/b"), std::string_view("../x"), std::string_view("a\0b", 3)})
    EXPECT_FALSE(version_dir(bad)) << bad;
}

TEST_F(VersionStore, AFileInPlaceOfTheFolderIsAnError) {
  test::write_file(root(), "not a folder");
  auto scan = scan_installed_versions(root());
  ASSERT_FALSE(scan);
  EXPECT_TRUE(scan.error().starts_with(root().string() + ": "));
  EXPECT_TRUE(installed_versions().empty());
}

TEST(InstalledOrder, TwoNightliesOfOneDayFollowTheNightlyTable) {
  nightly_table::clear();
  const std::vector<std::string> tags{"nightly-2026-03-01-a", "v2026.10.13", "nightly-2026-03-01-b",
                                      "nightly-2026-03-02-c"};
  auto sorted = tags;
  // Unknown to the table: by name, and the order is not settled.
  EXPECT_FALSE(sort_installed_versions(sorted));
  EXPECT_EQ(sorted, (std::vector<std::string>{"nightly-2026-03-02-c", "nightly-2026-03-01-b", "nightly-2026-03-01-a",
                                              "v2026.10.13"}));
  // One known build: it goes first among its day's, still unsettled.
  nightly_table::merge({{"nightly-2026-03-01-a", "2026-03-01", "09:00"}});
  sorted = tags;
  EXPECT_FALSE(sort_installed_versions(sorted));
  EXPECT_EQ(sorted[1], "nightly-2026-03-01-a");
  // Both known: the later build of the day first, settled.
  nightly_table::merge({{"nightly-2026-03-01-b", "2026-03-01", "08:00"}});
  sorted = tags;
  EXPECT_TRUE(sort_installed_versions(sorted));
  EXPECT_EQ(sorted, (std::vector<std::string>{"nightly-2026-03-02-c", "nightly-2026-03-01-a", "nightly-2026-03-01-b",
                                              "v2026.10.13"}));
  EXPECT_EQ(nightly_table::key_of("nightly-2026-03-01-a"), "2026-03-01 09:00");
  nightly_table::clear();
}

TEST_F(VersionStore, AnUnsettledScanAsksTheKeptReleaseListOnce) {
  nightly_table::clear();
  install("nightly-2026-03-01-a");
  install("nightly-2026-03-01-b");
  int asked = 0;
  set_release_list_fallback([&] {
    ++asked;
    nightly_table::merge(
        {{"nightly-2026-03-01-a", "2026-03-01", "23:00"}, {"nightly-2026-03-01-b", "2026-03-01", "01:00"}});
  });
  EXPECT_EQ(installed_versions(), (std::vector<std::string>{"nightly-2026-03-01-a", "nightly-2026-03-01-b"}));
  nightly_table::clear();
  EXPECT_EQ(installed_versions(), (std::vector<std::string>{"nightly-2026-03-01-b", "nightly-2026-03-01-a"}));
  EXPECT_EQ(asked, 1);
  set_release_list_fallback({});
}

}  // namespace
}  // namespace corvane::backend
