#include "backend/client_assets.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

namespace fs = std::filesystem;

using ClientAssets = test::HomeTest;

TEST_F(ClientAssets, SoundsAreLookedForInTheFolderTheResearchLockNames) {
  const fs::path version = home.launcher_home() / "versions" / "v1.2.0";
  const fs::path sounds = fs::path("assets") / "minecraft" / "sounds.json";
  EXPECT_FALSE(client_assets_present("v1.2.0")) << "not installed";

  fs::create_directories(version);
  EXPECT_EQ(version_client_data_dir("v1.2.0"), version / ".local" / "corvane-client" / "26.3");
  test::write_file(version / ".local" / "corvane-client" / "26.3" / sounds, "{}");
  EXPECT_TRUE(client_assets_present("v1.2.0"));

  test::write_file(version / "research-lock.json", R"({"minecraft": {"version": "1.21.4"}})");
  EXPECT_FALSE(client_assets_present("v1.2.0")) << "the build targets another version";
  test::write_file(version / ".local" / "corvane-client" / "1.21.4" / sounds, "{}");
  EXPECT_TRUE(client_assets_present("v1.2.0"));

  // A lock naming no plain folder never leads the path elsewhere.
  test::write_file(version / "research-lock.json", R"({"minecraft": {"version": "../../.."}})");
  EXPECT_EQ(version_client_data_dir("v1.2.0"), version / ".local" / "corvane-client" / "26.3");
  EXPECT_FALSE(version_client_data_dir("../v1"));
  EXPECT_FALSE(client_assets_present("../v1"));
}

}  // namespace
}  // namespace corvane::backend
