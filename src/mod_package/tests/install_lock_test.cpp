#include "mod_package/install_lock.hpp"

#include <gtest/gtest.h>

#include <future>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::install_lock {
namespace {

namespace fs = std::filesystem;

// Whether another thread could take the folder at once.
bool free_for_another_thread(const fs::path& home) {
  return std::async(std::launch::async,
                    [&] {
                      auto taken = acquire(home, false);
                      return taken && taken->has_value();
                    })
      .get();
}

TEST(InstallLock, OneThreadMayNestAndTheFolderIsFreeOnlyAfterTheLastGuard) {
  test::TempDir root;
  const fs::path home = root.path() / "instance" / "game";
  auto outer = lock(home);
  ASSERT_TRUE(outer) << outer.error();
  EXPECT_TRUE(fs::exists(home / ".mod-browser.lock")) << "a missing folder is made to lock it";
  {
    auto inner = acquire(root.path() / "instance" / ".." / "instance" / "game", false);
    ASSERT_TRUE(inner && inner->has_value()) << "the same thread, another spelling of the folder";
    EXPECT_FALSE(free_for_another_thread(home));
  }
  EXPECT_FALSE(free_for_another_thread(home)) << "the outer guard still holds it";
  { auto gone = std::move(*outer); }
  EXPECT_TRUE(free_for_another_thread(home));
  EXPECT_TRUE(fs::exists(home / ".mod-browser.lock")) << "the lock file stays";
}

TEST(InstallLock, AnotherProcessHoldingTheFolderMakesATryGiveNothing) {
  test::TempHome data;
  test::TempDir root;
  fs::create_directories(root.path());
  auto env = data.environment();
  env["CORVANE_TEST_HELPER"] = "lock-file";
  env["HELPER_FOLDER"] = (root.path() / ".mod-browser.lock").string();
  {
    test::BackgroundProcess other(test::lease_helper_path(), {}, env);
    ASSERT_TRUE(other.wait_for_line("ready"));
    auto taken = acquire(root.path(), false);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_FALSE(taken->has_value());
  }
  auto taken = acquire(root.path(), false);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_TRUE(taken->has_value()) << "free once that process ended";
}

}  // namespace
}  // namespace corvane::install_lock
