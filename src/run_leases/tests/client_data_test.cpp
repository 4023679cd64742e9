#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "corvane/test/temp_home.hpp"
#include "run_leases/client_data.hpp"

namespace corvane::run_leases {
namespace {

namespace fs = std::filesystem;

TEST(ClientDataFolders, BusyOnlyWhileASubFolderIsHeldExclusively) {
  test::TempHome home;
  test::TempDir outside;
  EXPECT_TRUE(client_data_folders(outside.path()));

  const fs::path build = home.launcher_home() / "versions" / "v1";
  fs::create_directories(build);
  EXPECT_TRUE(client_data_folders(build));

  fs::create_directories(build / "wasm-cache");
  fs::create_directories(build / ".local/corvane-client/26.3");
  auto root = open_root(home.launcher_home());
  ASSERT_TRUE(root);
  {
    // A run's shared lease does not stand in the way.
    auto folder = platform::open_folder(build / "wasm-cache", false);
    ASSERT_TRUE(folder);
    auto shared = lock_lease(*root, folder->get(), false);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(client_data_folders(build));
  }
  auto folder = platform::open_folder(build / ".local/corvane-client/26.3", false);
  ASSERT_TRUE(folder);
  auto exclusive = lock_lease(*root, folder->get(), true);
  ASSERT_TRUE(exclusive);
  auto checked = client_data_folders(build);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().kind, LeaseError::Kind::busy);
}

TEST(ListFilesRelative, ListsFilesDepthFirstAndLinksWithoutEnteringThem) {
  test::TempDir dir;
  test::write_file(dir.path() / "data/a.txt", "a");
  test::write_file(dir.path() / "data/sub/b.txt", "b");
  test::write_file(dir.path() / "elsewhere/c.txt", "c");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "data/link");
  auto files = list_files_relative(dir.path(), "data");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<fs::path>{"data/a.txt", "data/link", "data/sub/b.txt"}));
  EXPECT_TRUE(list_files_relative(dir.path(), "absent").empty());
}

}  // namespace
}  // namespace corvane::run_leases
