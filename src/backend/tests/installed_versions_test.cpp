#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/versions.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

namespace fs = std::filesystem;

TEST(InstalledVersions, MarkedFoldersByName) {
  test::TempDir dir;
  EXPECT_THAT(scan_installed_versions(dir.path() / "versions").value(), ::testing::IsEmpty()) << "no versions folder yet";
  test::write_file(dir.path() / "versions" / "v1.0.0" / ".installed", "");
  test::write_file(dir.path() / "versions" / "nightly-2024-01-01-a" / ".installed", "");
  test::write_file(dir.path() / "versions" / "half-installed" / "game.exe", "");
  test::write_file(dir.path() / "versions" / "stray-file", "");
  EXPECT_THAT(scan_installed_versions(dir.path() / "versions").value(), ::testing::UnorderedElementsAre("nightly-2024-01-01-a", "v1.0.0"));

  test::TempDir broken;
  test::write_file(broken.path() / "versions", "a file where the folder belongs");
  auto refused = scan_installed_versions(broken.path() / "versions");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with((broken.path() / "versions").string() + ": ")) << refused.error();
}

}  // namespace
}  // namespace corvane::backend
