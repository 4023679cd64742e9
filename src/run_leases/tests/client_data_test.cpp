#include "run_leases/client_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "corvane/test/temp_home.hpp"

namespace corvane::run_leases {
namespace {

namespace fs = std::filesystem;
using K = LeaseError::Kind;

class ClientDataFolders : public test::HomeTest {
 protected:
  std::expected<FileLock, LeaseError> hold(const fs::path& folder, bool exclusive) {
    auto registry = open_root(home.launcher_home());
    if (!registry) return std::unexpected(registry.error());
    auto fd = platform::open_folder(folder);
    if (!fd) return std::unexpected(LeaseError::io_error(fd.error()));
    return lock_lease(*registry, fd->get(), exclusive);
  }
};

TEST_F(ClientDataFolders, OnlyAnExclusiveHolderOfASubFolderInsideTheLauncherHomeRefuses) {
  const fs::path version = home.launcher_home() / "versions" / "v1";
  fs::create_directories(version);
  auto first = client_data_folders(version);
  ASSERT_TRUE(first) << first.error().detail;
  EXPECT_TRUE(fs::is_directory(home.launcher_home() / "run-leases")) << "the lease root is opened first";

  for (auto name : client_data_subfolders) {
    fs::create_directories(version / name);
    auto run = hold(version / name, false);
    ASSERT_TRUE(run);
    EXPECT_TRUE(client_data_folders(version)) << name << ": a running game shares its folders";
    run->drop();

    auto cleanup = hold(version / name, true);
    ASSERT_TRUE(cleanup);
    auto refused = client_data_folders(version);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().kind, K::busy) << name;
    cleanup->drop();
    EXPECT_TRUE(client_data_folders(version)) << name;
  }

  // The same folder reached through a link is the same folder.
  fs::create_directory_symlink(version, home.root() / "linked-version");
  auto cleanup = hold(version / "logs", true);
  ASSERT_TRUE(cleanup);
  EXPECT_FALSE(client_data_folders(home.root() / "linked-version"));
}

TEST_F(ClientDataFolders, AFolderOutsideTheLauncherHomeIsNotChecked) {
  const fs::path outside = home.game_home() / "instances" / "a";
  fs::create_directories(outside / "logs");
  auto cleanup = hold(outside / "logs", true);
  ASSERT_TRUE(cleanup);
  EXPECT_TRUE(client_data_folders(outside));
  // A sibling whose name only begins like the launcher home is outside it too.
  const fs::path sibling = home.launcher_home().string() + "-other";
  fs::create_directories(sibling / "logs");
  auto sibling_lock = hold(sibling / "logs", true);
  ASSERT_TRUE(sibling_lock);
  EXPECT_TRUE(client_data_folders(sibling));
}

TEST_F(ClientDataFolders, AMissingFolderOrBrokenLeaseRootIsAnError) {
  auto missing = client_data_folders(home.launcher_home() / "versions" / "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, K::io);
  EXPECT_EQ(missing.error().code, ENOENT);

  const fs::path version = home.launcher_home() / "versions" / "v1";
  fs::create_directories(version);
  test::write_file(home.launcher_home() / "run-leases", "not a folder");
  EXPECT_FALSE(client_data_folders(version));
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
