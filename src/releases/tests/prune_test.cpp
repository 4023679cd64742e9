// Pruning old versions after an install, and the refusals of a removal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/settings_file.hpp"
#include "backend/versions.hpp"
#include "corvane/test/temp_home.hpp"
#include "releases/hooks.hpp"
#include "releases/install.hpp"
#include "releases/remove.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::releases {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class FakeInstances final : public InstanceVersions {
 public:
  std::vector<std::string> in_use;
  std::vector<std::string> users;
  bool broken = false;
  std::expected<std::vector<std::string>, std::string> versions_in_use() override {
    if (broken) return std::unexpected(std::string("instances.json: broken"));
    return in_use;
  }
  std::expected<std::vector<std::string>, std::string> users_of_version(std::string_view tag) override {
    if (std::find(in_use.begin(), in_use.end(), tag) != in_use.end()) return users;
    return std::vector<std::string>{};
  }
  std::expected<void, std::string> set_selected_version(std::string_view) override { return {}; }
};

class Prune : public test::HomeTest {
 protected:
  FakeInstances* instances = nullptr;

  void SetUp() override {
    auto fake = std::make_unique<FakeInstances>();
    instances = fake.get();
    set_instance_versions(std::move(fake));
  }
  void TearDown() override { set_instance_versions(nullptr); }

  void install(const std::string& tag, bool auto_installed = false) {
    const fs::path dir = backend::versions_root() / tag;
    test::write_file(dir / ".installed", "");
    test::write_file(dir / "corvane-client", "program");
    if (auto_installed) test::write_file(dir / ".auto-installed", "");
  }
  void settings(std::optional<std::uint64_t> keep, std::optional<bool> prune = std::nullopt) {
    Settings s;
    s.keep_versions = keep;
    s.prune_old_versions = prune;
    ASSERT_TRUE(settings_file::save(s));
  }
  std::pair<std::vector<std::string>, std::string> prune(const std::string& keep) {
    testing::internal::CaptureStderr();
    auto removed = prune_versions(keep);
    return {removed, testing::internal::GetCapturedStderr()};
  }
};

TEST_F(Prune, KeepsTheNewestOfEachKindAndWhatIsInUse) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::optional<std::uint64_t> keep;
    V in_use;
    std::string just_installed;
    V removed;
  } cases[] = {
      {"default keeps two", std::nullopt, {}, "v2026.5.0", {"v2026.3.0", "v2026.2.0", "v2026.1.0"}},
      {"zero counts as one", 0, {}, "v2026.5.0", {"v2026.4.0", "v2026.3.0", "v2026.2.0", "v2026.1.0"}},
      {"in use counts but stays", 2, {"v2026.1.0", "v2026.5.0"}, "v2026.5.0", {"v2026.3.0", "v2026.2.0"}},
      {"the new build stays even when older", 1, {}, "v2026.2.0", {"v2026.4.0", "v2026.3.0", "v2026.1.0"}},
  };
  for (const auto& c : cases) {
    test::TempHome fresh;
    for (auto tag : {"v2026.1.0", "v2026.2.0", "v2026.3.0", "v2026.4.0", "v2026.5.0"}) install(tag);
    // Never counted nor pruned: hand-installed Nightlies and native builds.
    install("nightly-2026-01-01-0000000");
    install("nightly-2026-01-02-0000000");
    install("my-native-build");
    instances->in_use = c.in_use;
    settings(c.keep);
    auto [removed, err] = prune(c.just_installed);
    EXPECT_EQ(removed, c.removed) << c.what;
    std::string lines;
    for (const auto& tag : c.removed) lines += "Removed old version " + tag + ".\n";
    EXPECT_EQ(err, lines) << c.what;
    for (const auto& tag : c.removed) EXPECT_FALSE(backend::is_version_installed(tag)) << tag;
    EXPECT_TRUE(backend::is_version_installed("nightly-2026-01-01-0000000"));
    EXPECT_TRUE(backend::is_version_installed("my-native-build"));
  }
}

TEST_F(Prune, AutoInstalledNightliesAreCountedApart) {
  for (auto tag : {"nightly-2026-03-01-0000001", "nightly-2026-03-02-0000002", "nightly-2026-03-03-0000003"})
    install(tag, true);
  install("nightly-2026-02-01-0000000");
  install("v2026.1.0");
  settings(1);
  auto [removed, err] = prune("nightly-2026-03-03-0000003");
  EXPECT_EQ(removed, (std::vector<std::string>{"nightly-2026-03-02-0000002", "nightly-2026-03-01-0000001"}));
  EXPECT_TRUE(backend::is_version_installed("nightly-2026-02-01-0000000"));
  EXPECT_TRUE(backend::is_version_installed("v2026.1.0"));
}

TEST_F(Prune, SwitchedOffOrUnanswerableDoesNothing) {
  for (auto tag : {"v2026.1.0", "v2026.2.0", "v2026.3.0", "v2026.4.0"}) install(tag);
  settings(1, false);
  EXPECT_TRUE(prune("v2026.4.0").first.empty());
  settings(1, true);
  instances->broken = true;
  auto [removed, err] = prune("v2026.4.0");
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(err, "Could not check instance versions before pruning: instances.json: broken\n");
  EXPECT_EQ(backend::installed_versions().size(), 4u);
}

TEST_F(Prune, ANativeBuildsBaseStays) {
  for (auto tag : {"v2026.9.1", "v2026.10.1", "v2026.11.1"}) install(tag);
  install("native-one");
  test::write_file(backend::versions_root() / "native-one" / "native-mods.json", R"({"base":"v2026.9.1"})");
  settings(1);
  auto [removed, err] = prune("v2026.11.1");
  EXPECT_EQ(removed, std::vector<std::string>{"v2026.10.1"});
  EXPECT_THAT(err, HasSubstr("Keeping old version v2026.9.1: a native build uses its resources.\n"));
}

TEST_F(Prune, RemovalRefusals) {
  install("v2026.1.0");
  instances->in_use = {"v2026.1.0"};
  instances->users = {"Main", "Modded"};
  auto refused = remove_version("v2026.1.0");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "In use by Main, Modded. Pick another version for it first.");
  EXPECT_EQ(remove_version("v2026.2.0").error(), "v2026.2.0 is not installed.");
  EXPECT_EQ(remove_version("../versions").error(), "../versions is not installed.");
  EXPECT_TRUE(backend::is_version_installed("v2026.1.0"));
}

TEST_F(Prune, RemovingTheSelectedBuildMovesTheSelection) {
  install("v2026.1.0");
  install("v2026.2.0");
  Settings s;
  s.selected = "v2026.2.0";
  ASSERT_TRUE(settings_file::save(s));
  ASSERT_TRUE(remove_version("v2026.2.0"));
  EXPECT_EQ(settings_file::load().selected, "v2026.1.0");
  EXPECT_EQ(backend::installed_versions(), std::vector<std::string>{"v2026.1.0"});
}

TEST_F(Prune, TwoInstallsOfOneTagNeverShareTheStaging) {
  auto root = run_leases::open_root(home.launcher_home());
  ASSERT_TRUE(root);
  auto held = run_leases::open_locked_file(*root, install_lock_name("v2026.1.0"), true);
  ASSERT_TRUE(held);
  test::write_file(backend::versions_root() / ".v2026.1.0.partial" / "download", "the other install's bytes");
  PlatformRelease release;
  release.tag = "v2026.1.0";
  release.platform_download = PlatformDownload{"http://127.0.0.1:9/corvane-linux-x86_64.tar.gz", 10};
  auto refused = install_client_build(release, release.tag, std::string(64, 'a'), std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "v2026.1.0 is being installed by another launcher: try again once it is done.");
  EXPECT_EQ(test::read_file(backend::versions_root() / ".v2026.1.0.partial" / "download"), "the other install's bytes");
}

TEST_F(Prune, RollbackNoticeAndAutoInstalledMarker) {
  install("nightly-2026-03-05-0000005");
  install("nightly-2026-03-01-0000001");
  PlatformRelease older;
  older.tag = "nightly-2026-03-03-0000003";
  older.published_tag = "nightly";
  auto installed = backend::installed_versions();
  EXPECT_EQ(rollback_notice(older, installed),
            "nightly-2026-03-03-0000003 is older than nightly-2026-03-05-0000005, which is installed: installing it "
            "as a rollback. The selection only moves to it when you pick it.");
  older.tag = "nightly-2026-03-06-0000006";
  EXPECT_FALSE(rollback_notice(older, installed));
  older.published_tag.reset();
  older.tag = "nightly-2026-03-03-0000003";
  EXPECT_FALSE(rollback_notice(older, installed));

  EXPECT_TRUE(mark_auto_installed("nightly-2026-03-01-0000001"));
  EXPECT_TRUE(backend::is_auto_installed("nightly-2026-03-01-0000001"));
  EXPECT_EQ(mark_auto_installed("v1.0.0").error(), "v1.0.0 is not installed.");
}

}  // namespace
}  // namespace corvane::releases
