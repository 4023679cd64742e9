// What the update check offers: the client release and the launcher release.

#include "releases/update_check.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::releases {
namespace {

using Json = nlohmann::ordered_json;

PlatformRelease record(std::string tag, bool archive, bool hidden = false) {
  PlatformRelease r;
  r.tag = std::move(tag);
  if (archive) r.platform_download = PlatformDownload{"http://h/" + r.tag, 1};
  r.prerelease = hidden;
  return r;
}

TEST(UpdateCheck, LauncherReleasesKeepOnlyFittingMirrorBuilds) {
  test::ScopedEnv appimage("APPIMAGE", std::nullopt);
  auto list = Json::array();
  for (auto tag : {"launcher@0.2.109-mirror.2", "launcher@0.2.110-mirror.1", "launcher@0.2.109-mirror.4",
                   "launcher@0.2.110", "launcher-v0.2.50", "v2026.1.1", "launcher@x"})
    list.push_back({{"tag_name", tag},
                    {"assets", Json::array({{{"name", "corvane-launcher-linux-x86_64.tar.gz"}, {"size", 5}}})}});
  auto records = launcher_releases_from_json(list, launcher_asset_name());
  std::vector<std::string> tags;
  for (const auto& r : records) tags.push_back(r.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"launcher@0.2.110", "launcher@0.2.109-mirror.4", "launcher-v0.2.50"}));
  EXPECT_TRUE(records[0].platform_download);
}

TEST(UpdateCheck, PickingTheLauncherUpdate) {
  struct Case {
    std::vector<PlatformRelease> candidates;
    std::optional<std::string> offered;
  } cases[] = {
      {{record("launcher@0.2.110", true)}, "launcher@0.2.110"},
      {{record("launcher@0.2.109", true)}, "launcher@0.2.109"},
      {{record("launcher@0.2.109-mirror.2", true)}, std::nullopt},
      {{record("launcher@0.2.111", false), record("launcher@0.2.110", true)}, "launcher@0.2.110"},
      // The newest candidate with an archive is not newer: nothing, even when an older one passes.
      {{record("launcher@0.2.108", true), record("launcher@0.2.110", true)}, std::nullopt},
      // A mirror build that does not fit is passed over.
      {{record("launcher@0.2.109-mirror.3", true), record("launcher@0.2.110", true)}, "launcher@0.2.110"},
      {{record("launcher-v9.9.9", true)}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto picked = pick_launcher_update(c.candidates);
    EXPECT_EQ(picked ? std::optional(picked->tag) : std::nullopt, c.offered);
  }
}

TEST(UpdateCheck, TheClientOffer) {
  const std::vector<PlatformRelease> releases = {record("nightly-2026-03-05-1a2b3c4", true, true),
                                                 record("v2026.10.21", false), record("v2026.10.20", true),
                                                 record("v2026.10.13", true)};
  struct Case {
    std::vector<std::string> installed;
    std::optional<std::string> offered;
  } cases[] = {
      {{}, "v2026.10.20"},
      {{"v2026.10.13"}, "v2026.10.20"},
      {{"v2026.10.20"}, std::nullopt},
      {{"v2026.11.1"}, std::nullopt},
      {{"nightly-2026-01-01-0000000"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto offer = client_update(releases, c.installed);
    EXPECT_EQ(offer ? std::optional(offer->tag) : std::nullopt, c.offered);
  }
}

}  // namespace
}  // namespace corvane::releases
