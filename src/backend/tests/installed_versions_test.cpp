#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/versions.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

namespace fs = std::filesystem;

TEST(InstalledVersions, MarkedFoldersByName) {
  test::TempDir dir;
  EXPECT_THAT(installed_versions_in(dir.path()).value(), ::testing::IsEmpty()) << "no versions folder yet";
  test::write_file(dir.path() / "versions" / "v1.0.0" / ".installed", "");
  test::write_file(dir.path() / "versions" / "nightly-2024-01-01-a" / ".installed", "");
  test::write_file(dir.path() / "versions" / "half-installed" / "game.exe", "");
  test::write_file(dir.path() / "versions" / "stray-file", "");
  EXPECT_THAT(installed_versions_in(dir.path()).value(), ::testing::ElementsAre("nightly-2024-01-01-a", "v1.0.0"));

  test::TempDir broken;
  test::write_file(broken.path() / "versions", "a file where the folder belongs");
  auto refused = installed_versions_in(broken.path());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with((broken.path() / "versions").string() + ": ")) << refused.error();
}

}  // namespace
}  // namespace corvane::backend
