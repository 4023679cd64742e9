#include "storage_inventory/discovery_catalogs.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::storage::inventory {
namespace {

namespace fs = std::filesystem;

class DiscoveryCatalogs : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path source = dir.path() / "sync";
  void SetUp() override {
    test::write_file(source / "internals.json", "{\"internals\":1}");
    test::write_file(source / "points.json", "{\"points\":2}");
    test::write_file(source / "other.json", "{}");
  }
};

TEST_F(DiscoveryCatalogs, BothCatalogsGoIntoANewFolder) {
  const auto out = dir.path() / "out";
  auto copied = copy_discovery_catalogs(source, out);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, out);
  EXPECT_EQ(test::tree_snapshot(out), (std::map<std::string, std::string>{{"internals.json", "file:{\"internals\":1}"},
                                                                          {"points.json", "file:{\"points\":2}"}}));
}

TEST_F(DiscoveryCatalogs, RefusedDestinationsAndAMissingCatalog) {
  fs::create_directories(dir.path() / "taken");
  auto taken = copy_discovery_catalogs(source, dir.path() / "taken");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), std::make_error_code(std::errc::file_exists).message());
  EXPECT_TRUE(fs::is_empty(dir.path() / "taken"));

  auto orphan = copy_discovery_catalogs(source, dir.path() / "no" / "parent");
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error(), std::make_error_code(std::errc::no_such_file_or_directory).message());

  fs::remove(source / "points.json");
  auto half = copy_discovery_catalogs(source, dir.path() / "half");
  ASSERT_FALSE(half);
  EXPECT_EQ(half.error(), std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_TRUE(fs::exists(dir.path() / "half" / "internals.json"));
  EXPECT_FALSE(fs::exists(dir.path() / "half" / "points.json"));
}

}  // namespace
}  // namespace corvane::storage::inventory
