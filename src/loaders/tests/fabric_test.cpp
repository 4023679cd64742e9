#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "corvane/base/digest.hpp"
#include "corvane/platform/file_lock.hpp"
#include "corvane/test/fake_loaders.hpp"
#include "corvane/test/temp_home.hpp"
#include "loaders/loaders.hpp"
#include "mojang/mojang.hpp"

namespace corvane::loaders {
namespace {

using test::FakeLoaderMeta;
using test::FakeMaven;
using Ordered = nlohmann::ordered_json;

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A metadata service, Maven Central and a second repository that a profile names.
class ProfileInstall : public ::testing::Test {
 protected:
  ProfileInstall() {
    central.use("CORVANE_MAVEN_CENTRAL_URL");
    fabric.use();
    quilt.use();
    loader_jar = "fabric loader bytes";
    asm_jar = "asm bytes";
    central.add("org/ow2/asm/asm/9.7/asm-9.7.jar", asm_jar);
    // A second repository on a host the launcher is pointed at (plain http is allowed there).
    central.server().add_file(std::string("/fabric/") + loader_path, loader_jar);
  }
  std::string repository() const { return central.origin() + "/fabric"; }

  // The loader from the profile's own repository with a listed digest; asm from Maven Central,
  // checked against its companion file.
  Ordered libraries() const {
    return Ordered::array({Ordered{{"name", "net.fabricmc:fabric-loader:0.16.9"},
                                   {"url", repository() + "//"},
                                   {"sha1", digest::sha1_hex(loader_jar)}},
                           Ordered{{"name", "org.ow2.asm:asm:9.7"}}});
  }

  std::expected<std::string, std::string> run(LoaderKind kind, const std::string& loader = "0.16.9",
                                              const std::string& minecraft = "1.21.4") {
    return install({kind, loader}, minecraft,
                   {.game_root = dir.path(), .fetcher = &fetcher, .progress = [&](const std::string& line) {
                      lines.push_back(line);
                    }});
  }

  test::TempDir dir;
  FakeMaven central{"/maven2"};
  FakeLoaderMeta fabric{FakeLoaderMeta::Flavour::fabric};
  FakeLoaderMeta quilt{FakeLoaderMeta::Flavour::quilt};
  std::string loader_jar, asm_jar;
  static constexpr const char* loader_path = "net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar";
  mojang::EngineFetcher fetcher;
  std::vector<std::string> lines;
};

TEST_F(ProfileInstall, WritesTheProfileWithEveryLibraryInPlace) {
  const auto profile = fabric.profile("1.21.4", "0.16.9", libraries());
  fabric.set_profile("1.21.4", "0.16.9", profile.dump());
  auto id = run(LoaderKind::fabric);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, "fabric-loader-0.16.9-1.21.4");
  EXPECT_EQ(lines, std::vector<std::string>{"Downloading Fabric 0.16.9 (2 libraries)"});

  const auto written_text = read(dir.path() / "versions" / *id / (*id + ".json"));
  auto written = mojang::parse_ordered_json(written_text);
  ASSERT_TRUE(written);
  std::vector<std::string> keys;
  for (const auto& [key, value] : written->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "inheritsFrom", "releaseTime", "time", "type", "mainClass",
                                            "arguments", "libraries"}));
  EXPECT_TRUE(written_text.starts_with("{\n  \"id\""));
  EXPECT_EQ((*written)["libraries"][0]["downloads"],
            (Ordered{{"artifact",
                      {{"path", loader_path},
                       {"url", repository() + "/" + loader_path},
                       {"sha1", digest::sha1_hex(loader_jar)}}}}));
  EXPECT_EQ((*written)["libraries"][1]["downloads"]["artifact"]["url"],
            central.origin() + "/maven2/org/ow2/asm/asm/9.7/asm-9.7.jar");
  EXPECT_EQ((*written)["libraries"][1]["downloads"]["artifact"]["sha1"], digest::sha1_hex(asm_jar));
  EXPECT_EQ(read(dir.path() / "libraries" / loader_path), loader_jar);
  EXPECT_EQ(read(dir.path() / "libraries/org/ow2/asm/asm/9.7/asm-9.7.jar"), asm_jar);

  // A rerun fetches no jar; a library changed on disk is fetched again.
  central.server().reset_counters();
  ASSERT_TRUE(run(LoaderKind::fabric));
  EXPECT_EQ(central.server().requests(std::string("/fabric/") + loader_path), 0u);
  EXPECT_EQ(central.server().requests("/maven2/org/ow2/asm/asm/9.7/asm-9.7.jar"), 0u);
  std::ofstream(dir.path() / "libraries" / loader_path) << "changed";
  ASSERT_TRUE(run(LoaderKind::fabric));
  EXPECT_EQ(central.server().requests(std::string("/fabric/") + loader_path), 1u);
  EXPECT_EQ(read(dir.path() / "libraries" / loader_path), loader_jar);
}

TEST_F(ProfileInstall, QuiltUsesItsOwnService) {
  auto profile = quilt.profile("1.21.4", "0.27.1", Ordered::array({Ordered{{"name", "org.ow2.asm:asm:9.7"}}}));
  quilt.set_profile("1.21.4", "0.27.1", profile.dump());
  auto id = run(LoaderKind::quilt, "0.27.1");
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, "quilt-loader-0.27.1-1.21.4");
  EXPECT_EQ(quilt.server().requests("/v3/versions/loader/1.21.4/0.27.1/profile/json"), 1u);
  EXPECT_EQ(fabric.server().total_requests(), 0u);
  EXPECT_EQ(lines, std::vector<std::string>{"Downloading Quilt 0.27.1 (1 libraries)"});
}

TEST_F(ProfileInstall, RefusesBadProfilesAndLibraries) {
  central.add("org/x/plain/1/plain-1.jar", "x", false);
  struct Case {
    const char* what;
    std::string body;
    std::string error;  // a prefix of the error
  };
  auto with = [&](Ordered libraries, std::function<void(Ordered&)> change = {}) {
    auto profile = fabric.profile("1.21.4", "0.16.9", std::move(libraries));
    if (change) change(profile);
    return profile.dump();
  };
  const std::vector<Case> cases{
      {"not JSON", "{", "Fabric's profile: "},
      {"another game", with(Ordered::array(), [](Ordered& p) { p["inheritsFrom"] = "1.20.1"; }),
       "Fabric's profile is for \"1.20.1\", not Minecraft 1.21.4"},
      {"no parent", with(Ordered::array(), [](Ordered& p) { p.erase("inheritsFrom"); }),
       "Fabric's profile is for null, not Minecraft 1.21.4"},
      {"no id", with(Ordered::array(), [](Ordered& p) { p.erase("id"); }), "Fabric's profile has no id"},
      {"no libraries", with(Ordered::array(), [](Ordered& p) { p["libraries"] = 3; }), "Fabric's profile has no libraries"},
      {"unnamed library", with(Ordered::array({Ordered{{"url", "https://x"}}})), "A library has no name"},
      {"bad name", with(Ordered::array({Ordered{{"name", "a:b"}}})), "Bad library name \"a:b\""},
      {"climbing name", with(Ordered::array({Ordered{{"name", "..:b:1"}, {"sha1", "00"}}})), "Unsafe path"},
      {"id leaving versions", with(Ordered::array(), [](Ordered& p) { p["id"] = "../../outside"; }), "Unsafe path"},
      {"plain http repository", with(Ordered::array({Ordered{{"name", "a:b:1"}, {"url", "http://example.org/m2"}}})),
       "Fabric names the repository http://example.org/m2, which is not https"},
      {"wrong digest", with(Ordered::array({Ordered{{"name", "org.ow2.asm:asm:9.7"}, {"sha1", std::string(40, '0')}}})),
       central.server().url("/maven2/org/ow2/asm/asm/9.7/asm-9.7.jar") + " is not the one Corvane pins (sha1 "},
      {"no digest anywhere", with(Ordered::array({Ordered{{"name", "org.x:plain:1"}}})),
       central.server().url("/maven2/org/x/plain/1/plain-1.jar.sha1") + " answered 404"},
  };
  for (const auto& c : cases) {
    fabric.set_profile("1.21.4", "0.16.9", c.body);
    auto result = run(LoaderKind::fabric);
    ASSERT_FALSE(result) << c.what;
    EXPECT_TRUE(result.error().starts_with(c.error)) << c.what << ": " << result.error();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "versions"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside"));
}

TEST_F(ProfileInstall, VersionsThatWouldChangeTheRequestAreRefused) {
  for (const auto& [loader, minecraft] : std::vector<std::pair<std::string, std::string>>{
           {"0.16.9", "../1.21.4"}, {"0.16.9/../x", "1.21.4"}, {"0.16.9?x", "1.21.4"}, {"0.16.9", "1.21.4#"}}) {
    auto result = run(LoaderKind::fabric, loader, minecraft);
    ASSERT_FALSE(result) << loader << " " << minecraft;
    EXPECT_TRUE(result.error().ends_with("can't be a version")) << result.error();
  }
  EXPECT_EQ(fabric.server().total_requests(), 0u);
}

// Another launcher that installs the same version waits: the install holds the version's lock
// while it fetches.
TEST_F(ProfileInstall, HoldsTheVersionLockWhileItWorks) {
  struct Probe : sources::Fetcher {
    const mojang::EngineFetcher* inner;
    std::filesystem::path lock;
    mutable std::vector<bool> free;
    std::expected<std::string, std::string> fetch(std::string_view url) const override {
      auto other = platform::FileLock::try_acquire(lock, platform::FileLock::Mode::exclusive);
      free.push_back(other && other->held());
      return inner->fetch(url);
    }
  } probe;
  probe.inner = &fetcher;
  probe.lock = dir.path() / ".corvane-install" / "fabric-loader-0.16.9-1.21.4.lock";
  fabric.set_profile("1.21.4", "0.16.9", fabric.profile("1.21.4", "0.16.9", libraries()).dump());
  auto id = install({LoaderKind::fabric, "0.16.9"}, "1.21.4", {.game_root = dir.path(), .fetcher = &probe});
  ASSERT_TRUE(id) << id.error();
  ASSERT_FALSE(probe.free.empty());
  EXPECT_EQ(probe.free, std::vector<bool>(probe.free.size(), false));
  auto after = platform::FileLock::try_acquire(probe.lock, platform::FileLock::Mode::exclusive);
  EXPECT_TRUE(after && after->held());
}

}  // namespace
}  // namespace corvane::loaders
