#include "backend/platform_archives.hpp"

#include <gtest/gtest.h>

namespace corvane::backend {
namespace {

using GA = GameArchitecture;

TEST(PlatformArchives, NamesForEachMachineAndSetting) {
  struct Case {
    const char* os;
    std::optional<std::string> native;
    GA setting;
    std::optional<ArchiveNames> names;
  } cases[] = {
      {"linux", "x86_64", GA::auto_, ArchiveNames{"corvane-linux-x86_64.tar.gz", std::nullopt}},
      {"linux", "aarch64", GA::arm64, ArchiveNames{"corvane-linux-x86_64.tar.gz", std::nullopt}},
      {"windows", "x86_64", GA::arm64, ArchiveNames{"corvane-windows-x64.zip", std::nullopt}},
      {"windows", "aarch64", GA::auto_, ArchiveNames{"corvane-windows-x64.zip", std::nullopt}},
      {"windows", "aarch64", GA::arm64, ArchiveNames{"corvane-windows-arm64.zip", "corvane-windows-x64.zip"}},
      {"windows", std::nullopt, GA::arm64, ArchiveNames{"corvane-windows-x64.zip", std::nullopt}},
      {"plan9", "x86_64", GA::auto_, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform_archive_names(c.os, c.native, "x86_64", c.setting), c.names) << c.os;
}

TEST(PlatformArchives, EffectiveArchitecture) {
  Settings s;
  for (auto [native, setting, effective] : {std::tuple{"aarch64", GA::arm64, GA::arm64},
                                            {"aarch64", GA::auto_, GA::x64},
                                            {"aarch64", GA::x64, GA::x64},
                                            {"x86_64", GA::arm64, GA::x64}}) {
    s.game_architecture = setting;
    EXPECT_EQ(effective_game_architecture(s, std::string(native)), effective);
  }
  s.game_architecture = GA::arm64;
  EXPECT_EQ(effective_game_architecture(s, std::nullopt), GA::x64);
  EXPECT_EQ(architecture_from_machine("arm64"), "aarch64");
  EXPECT_FALSE(architecture_from_machine("riscv64"));
}

TEST(PlatformArchives, PickingAReleasesArchive) {
  GameRelease r;
  EXPECT_FALSE(pick_platform_asset(r, "corvane-windows-arm64.zip", "corvane-windows-x64.zip"));
  struct Case {
    std::string url;
    std::optional<std::string> picked;
    std::optional<GA> architecture;
  } cases[] = {
      {"https://h/r/download/v1/corvane-windows-x64.zip", "corvane-windows-x64.zip", GA::x64},
      {"https://h/r/download/v1/corvane-windows-arm64.zip", "corvane-windows-arm64.zip", GA::arm64},
      {"https://h/r/download/v1/corvane-windows-arm64.zip?x=1", std::nullopt, std::nullopt},
      {"https://h/r/download/v1/corvane-linux-x86_64.tar.gz", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    r.platform_download = PlatformDownload{c.url, 1};
    EXPECT_EQ(pick_platform_asset(r, "corvane-windows-arm64.zip", "corvane-windows-x64.zip"), c.picked) << c.url;
    EXPECT_EQ(archive_architecture(c.url), c.architecture) << c.url;
  }
}

}  // namespace
}  // namespace corvane::backend
