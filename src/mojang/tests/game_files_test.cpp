#include <gtest/gtest.h>

#include <fmt/format.h>

#include "corvane/test/fake_mojang.hpp"
#include "corvane/test/temp_home.hpp"
#include "mojang/mojang.hpp"

namespace corvane::mojang {
namespace {

using nlohmann::json;

TEST(LibraryRules, DecideByOsAndArch) {
  const Machine linux64{"linux", "x86_64"};
  struct Case {
    const char* rules;
    bool allowed;
  };
  for (const auto& c : {
           Case{"null", true},
           Case{"[]", false},
           Case{R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}])", true},
           Case{R"([{"action": "allow", "os": {"name": "osx"}}])", false},
           Case{R"([{"action": "allow", "os": {"name": "linux"}}])", true},
           Case{R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "linux"}}])", false},
           Case{R"([{"action": "allow", "os": {"name": "linux", "arch": "arm64"}}])", false},
           Case{R"([{"action": "allow", "os": {"name": "linux", "arch": "x86"}}])", false},
           Case{R"([{"action": "allow", "os": {"arch": "x86_64"}}])", true},
           Case{R"([{"action": "allow"}, {"action": "disallow", "os": {"arch": "x86"}}])", true},
           Case{R"([{"action": "maybe"}])", false},
       }) {
    json library = json::object();
    if (std::string_view(c.rules) != "null") library["rules"] = json::parse(c.rules);
    EXPECT_EQ(library_allowed(library, linux64), c.allowed) << c.rules;
  }
}

TEST(LibraryRules, NativeClassifierOfThisSystem) {
  json library = {{"natives", {{"linux", "natives-linux-${arch}"}, {"windows", "natives-windows"}}}};
  EXPECT_EQ(native_classifier(library, {"linux", "x86_64"}), "natives-linux-64");
  EXPECT_EQ(native_classifier(library, {"linux", "x86"}), "natives-linux-32");
  EXPECT_EQ(native_classifier(json::object(), {"linux", "x86_64"}), std::nullopt);
  EXPECT_EQ(native_classifier({{"natives", {{"osx", "natives-osx"}}}}, {"linux", "x86_64"}), std::nullopt);
}

TEST(CheckedRelativePath, RefusesAnythingButPlainNames) {
  EXPECT_EQ(checked_relative_path("com/example/a-1.0.jar").value(), std::filesystem::path("com/example/a-1.0.jar"));
  for (const char* bad : {"../a.jar", "a/../../b", "/etc/passwd", "a\\b", "C:/x", "./a", "a//b", ""}) {
    auto checked = checked_relative_path(bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_EQ(checked.error(), fmt::format("Unsafe path {} in the version file", bad));
  }
}

TEST(AssetObjects, OneJobPerHashInHashOrder) {
  test::ScopedEnv resources("CORVANE_MOJANG_RESOURCES_URL", "http://127.0.0.1:9/res");
  const std::string a(40, 'a');
  const std::string upper = "BB" + std::string(38, 'C');
  json index = {{"objects",
                 {{"x", {{"hash", upper}, {"size", 5}}},
                  {"y", {{"hash", a}, {"size", "12"}}},
                  {"z", {{"hash", a}, {"size", 7}}},
                  {"w", {{"size", 3}}},
                  {"v", {{"hash", std::string(40, 'b')}, {"size", 9}}}}}};
  auto jobs = object_jobs_from_index(index, "/root");
  ASSERT_TRUE(jobs) << jobs.error();
  ASSERT_EQ(jobs->size(), 3u);
  EXPECT_EQ((*jobs)[0].sha1, a);
  EXPECT_EQ((*jobs)[0].size, 7u);
  EXPECT_EQ((*jobs)[0].path, std::filesystem::path("/root/assets/objects/aa") / a);
  EXPECT_EQ((*jobs)[0].url, "http://127.0.0.1:9/res/aa/" + a);
  // An upper-case hash is written lower-case everywhere.
  EXPECT_EQ((*jobs)[2].sha1, "bb" + std::string(38, 'c'));
  EXPECT_EQ((*jobs)[2].url, "http://127.0.0.1:9/res/bb/bb" + std::string(38, 'c'));

  struct Bad {
    json index;
    std::string error;
  };
  for (const auto& c : {Bad{{{"objects", json::array()}}, "The asset index has no objects"},
                        Bad{json::object(), "The asset index has no objects"},
                        Bad{{{"objects", {{"n", {{"hash", std::string(39, 'a')}}}}}},
                            "Bad asset hash " + std::string(39, 'a') + " in the asset index"},
                        Bad{{{"objects", {{"n", {{"hash", std::string(41, 'a')}}}}}},
                            "Bad asset hash " + std::string(41, 'a') + " in the asset index"},
                        Bad{{{"objects", {{"n", {{"hash", std::string(40, 'g')}}}}}},
                            "Bad asset hash " + std::string(40, 'g') + " in the asset index"}}) {
    auto bad = object_jobs_from_index(c.index, "/root");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), c.error);
  }
  auto none = object_jobs_from_index({{"objects", json::object()}}, "/root");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

class GameFiles : public test::HomeTest {
 protected:
  GameFiles() { mojang.use(); }
  sources::MinecraftPin pin() const { return sources::pin_of_version(test::FakeMojang::version_id, mojang.version_file_sha1()); }
  std::expected<void, std::string> download(const sources::MinecraftPin& p) {
    lines.clear();
    return download_game_files(p, root.path(), Machine{"linux", "x86_64"}, downloads::never_cancelled(), EngineFetcher(),
                               [this](const std::string& line) { lines.push_back(line); });
  }
  bool said(std::string_view text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }

  test::FakeMojang mojang;
  test::TempDir root;
  std::vector<std::string> lines;
};

TEST_F(GameFiles, FillTheRootOnceAndAreKeptTheSecondTime) {
  auto done = download(pin());
  ASSERT_TRUE(done) << done.error();
  for (const auto& file : mojang.expected_files()) EXPECT_TRUE(std::filesystem::is_regular_file(root.path() / file)) << file;
  for (const auto& file : mojang.foreign_files()) EXPECT_FALSE(std::filesystem::exists(root.path() / file)) << file;
  EXPECT_TRUE(said("Downloading Minecraft 1.21.4 from Mojang: the game and 4 libraries"));
  EXPECT_TRUE(said("Downloading the sounds (3 files)"));
  // Two names share the first hash: it is asked for once.
  const auto first = mojang.asset_hashes().front();
  EXPECT_EQ(mojang.server().requests(fmt::format("/resources/{}/{}", first.substr(0, 2), first)), 1u);
  // The natives jar is stored as it came; nothing of it is unpacked here.
  EXPECT_FALSE(std::filesystem::exists(root.path() / "libraries/org/lwjgl/lwjgl-platform/2.9.4/escaped.so"));

  mojang.server().reset_counters();
  done = download(pin());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(mojang.server().total_requests(), 0u);

  // Only the damaged object is missing; fetching it again mends it.
  const auto index = root.path() / "assets/indexes/17.json";
  const auto damaged = root.path() / "assets/objects" / first.substr(0, 2) / first;
  test::write_file(damaged, "damaged");
  auto missing = missing_asset_objects(index, root.path() / "assets");
  ASSERT_TRUE(missing) << missing.error();
  ASSERT_EQ(missing->size(), 1u);
  EXPECT_EQ(missing->front().path, damaged);
  auto engine = downloads::shared_client();
  ASSERT_TRUE(engine);
  ASSERT_TRUE(download_asset_objects(*engine, *missing, downloads::never_cancelled(),
                                     [this](const std::string& line) { lines.push_back(line); }));
  EXPECT_TRUE(said("Downloading the sounds (1 files)"));
  EXPECT_EQ(missing_asset_objects(index, root.path() / "assets").value().size(), 0u);
  EXPECT_EQ(missing_asset_objects(root.path() / "nothing.json", root.path() / "assets").error().find(
                (root.path() / "nothing.json").string() + ": "),
            0u);
}

TEST_F(GameFiles, UnsafePathsStopTheCallBeforeAnyGameFile) {
  for (const char* bad : {"../../outside.jar", "/tmp/outside.jar", "a\\..\\..\\outside.jar"}) {
    auto file = mojang.version_file();
    file["libraries"][0]["downloads"]["artifact"]["path"] = bad;
    mojang.set_version_file(file);
    auto done = download(pin());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), fmt::format("Unsafe path {} in the version file", bad));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "libraries"));
    EXPECT_FALSE(std::filesystem::exists(root.path().parent_path() / "outside.jar"));
  }
  auto file = mojang.version_file();
  file["libraries"][0]["downloads"]["artifact"]["path"] = "com/example/plain/1.0/plain-1.0.jar";
  file["libraries"][6]["downloads"]["classifiers"]["natives-linux"]["path"] = "../natives.jar";
  mojang.set_version_file(file);
  auto done = download(sources::pin_of_version(test::FakeMojang::version_id, mojang.version_file_sha1()));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Unsafe path ../natives.jar in the version file");
}

TEST_F(GameFiles, AVersionIdThatIsNoFolderNameIsRefusedBeforeAnyRequest) {
  for (const char* id : {"../1.21.4", "a/b", "..", ""}) {
    auto done = download(sources::pin_of_version(id, mojang.version_file_sha1()));
    ASSERT_FALSE(done) << id;
    EXPECT_EQ(done.error(), fmt::format("The Minecraft version \"{}\" can't be a folder name", id));
  }
  EXPECT_EQ(mojang.server().total_requests(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

TEST_F(GameFiles, SoundsThatFailDoNotFailTheGame) {
  mojang.server().set_standing_fault(mojang.asset_index_path(), test::Fault{.status = 404});
  auto done = download(pin());
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(std::filesystem::exists(root.path() / "versions/1.21.4/1.21.4.jar"));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("The sounds could not all be downloaded: ")) << lines.back();
}

TEST_F(GameFiles, APinnedClientDigestWinsOverTheListedOne) {
  auto p = pin();
  p.client_sha1 = std::string(40, '0');
  auto done = download(p);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("client.jar"), std::string::npos) << done.error();
  EXPECT_FALSE(std::filesystem::exists(root.path() / "versions/1.21.4/1.21.4.jar"));
}

}  // namespace
}  // namespace corvane::mojang
