#include <gtest/gtest.h>

#include <fmt/format.h>

#include "corvane/test/fake_loaders.hpp"
#include "loaders/loaders.hpp"
#include "mojang/mojang.hpp"

namespace corvane::loaders {
namespace {

using test::FakeLoaderMeta;
using test::FakeMaven;

TEST(LoaderKinds, NamesParseAndIds) {
  EXPECT_EQ(parse_loader_kind(" Fabric "), LoaderKind::fabric);
  EXPECT_EQ(parse_loader_kind("NEOFORGE"), LoaderKind::neoforge);
  EXPECT_EQ(parse_loader_kind(" rift ").error(), "No mod loader \"rift\": fabric, quilt, forge or neoforge.");
  EXPECT_EQ(parse_loader_kind("a\"b").error(), "No mod loader \"a\\\"b\": fabric, quilt, forge or neoforge.");

  struct Case {
    LoaderKind kind;
    const char* loader;
    const char* minecraft;
    const char* id;
  };
  for (const auto& c : {Case{LoaderKind::fabric, "0.16.9", "1.21.4", "fabric-loader-0.16.9-1.21.4"},
                        Case{LoaderKind::quilt, "0.27.1", "1.21.4", "quilt-loader-0.27.1-1.21.4"},
                        Case{LoaderKind::forge, "47.2.0", "1.20.1", "1.20.1-forge-47.2.0"},
                        Case{LoaderKind::neoforge, "47.1.106", "1.20.1", "1.20.1-neoforge-47.1.106"},
                        Case{LoaderKind::neoforge, "20.2.88", "1.20.2", "neoforge-20.2.88"},
                        Case{LoaderKind::neoforge, "21.0.167", "1.21", "neoforge-21.0.167"}})
    EXPECT_EQ(loader_version_id(c.kind, c.loader, c.minecraft), c.id) << c.id;
}

TEST(LoaderKinds, GameTargetNamesTheLoaderInLowerCase) {
  EXPECT_EQ(game_target("1.21.1", std::nullopt), (GameTarget{"1.21.1", std::nullopt}));
  EXPECT_EQ(game_target("1.20.1", Loader{LoaderKind::neoforge, "47.1"}), (GameTarget{"1.20.1", "neoforge"}));
}

TEST(LoaderKinds, MavenPaths) {
  struct Case {
    const char* coordinate;
    const char* path;  // empty: refused
  };
  for (const auto& c : {Case{"net.fabricmc:fabric-loader:0.16.9", "net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar"},
                        Case{"a:b:1:natives@zip", "a/b/1/b-1-natives.zip"},
                        Case{"net.minecraftforge:installertools:1.4.1:fatjar",
                             "net/minecraftforge/installertools/1.4.1/installertools-1.4.1-fatjar.jar"},
                        Case{"a:b", ""}, Case{"a:b:c:d:e", ""}}) {
    auto path = maven_path(c.coordinate);
    if (*c.path)
      EXPECT_EQ(path, c.path);
    else
      EXPECT_EQ(path.error(), fmt::format("Bad library name \"{}\"", c.coordinate));
  }
}

TEST(LoaderVersionList, ParsesAndOrdersNewestFirst) {
  auto list = parse_loader_version_list(R"([
    {"loader": {"version": "0.9.0"}},
    {"loader": {"version": "0.10.2-beta.1"}},
    {"loader": {"version": "0.10.2", "stable": false}},
    {"loader": {"version": 7}},
    {"intermediary": {}},
    {"loader": {"version": "0.10.2-beta.2"}},
    {"loader": {"version": "0.10"}},
    {"loader": {"version": "x.10.2+build"}}
  ])");
  ASSERT_TRUE(list) << list.error();
  // Equal numbers keep the answer's order; a pre-release ranks below its release.
  const std::vector<LoaderVersion> expected{{"0.10.2", false},        {"x.10.2+build", true}, {"0.10.2-beta.2", false},
                                            {"0.10.2-beta.1", false}, {"0.10", true},         {"0.9.0", true}};
  EXPECT_EQ(*list, expected);

  EXPECT_TRUE(parse_loader_version_list("[").error().starts_with("The loader's version list: "));
  EXPECT_EQ(parse_loader_version_list("{}").error(), "The loader's version list is not a list");
}

TEST(LoaderVersionList, PicksLatestOrTheNamedVersion) {
  const std::vector<LoaderVersion> list{{"0.17.0-beta", false}, {"0.16.10-rc", false}, {"0.16.9", true}, {"0.16.8", true}};
  const std::vector<LoaderVersion> unstable{{"2.0-alpha", false}, {"1.0-alpha", false}};
  struct Case {
    const std::vector<LoaderVersion>* list;
    std::optional<std::string> requested;
    std::string result;  // the version, or the error
  };
  const std::string none_latest = "Fabric has no loader latest for this Minecraft version.";
  for (const auto& c : {Case{&list, std::nullopt, "0.16.9"}, Case{&list, "latest", "0.16.9"},
                        Case{&list, " latest ", "0.16.9"}, Case{&unstable, "latest", "2.0-alpha"},
                        Case{&list, " 0.16.8 ", "0.16.8"},
                        Case{&list, "Latest", "Fabric has no loader Latest for this Minecraft version."},
                        Case{&list, "0.17.0-BETA", "Fabric has no loader 0.17.0-BETA for this Minecraft version."}}) {
    auto picked = pick_loader_version(LoaderKind::fabric, *c.list, c.requested);
    EXPECT_EQ(picked ? *picked : picked.error(), c.result) << c.requested.value_or("(none)");
  }
  EXPECT_EQ(pick_loader_version(LoaderKind::fabric, {}, std::nullopt).error(), none_latest);
}

TEST(LoaderVersionList, AsksTheMetadataService) {
  FakeLoaderMeta fabric(FakeLoaderMeta::Flavour::fabric);
  FakeLoaderMeta quilt(FakeLoaderMeta::Flavour::quilt);
  fabric.use();
  quilt.use();
  const mojang::EngineFetcher fetcher;
  fabric.set_loader_list("1.21.4", R"([{"loader": {"version": "0.16.9", "stable": true}}])");
  quilt.set_loader_list("1.21.4", R"([{"loader": {"version": "0.27.1"}}])");
  fabric.set_loader_list("1.0", "[]");
  fabric.set_game_list({"1.21.4", "1.20.1"});

  EXPECT_EQ(loader_versions(LoaderKind::fabric, "1.21.4", fetcher), (std::vector<LoaderVersion>{{"0.16.9", true}}));
  EXPECT_EQ(loader_versions(LoaderKind::quilt, "1.21.4", fetcher), (std::vector<LoaderVersion>{{"0.27.1", true}}));
  EXPECT_EQ(quilt.server().requests("/v3/versions/loader/1.21.4"), 1u);

  // An empty list is the answer itself; the game list is not asked.
  EXPECT_EQ(loader_versions(LoaderKind::fabric, "1.0", fetcher).error(), "Fabric has no loader for Minecraft 1.0.");
  EXPECT_EQ(fabric.server().requests("/v2/versions/game"), 0u);
  // A 404 for a version the service does not know reads as "no loader"; for one it knows, the 404 stands.
  EXPECT_EQ(loader_versions(LoaderKind::fabric, "9.9", fetcher).error(), "Fabric has no loader for Minecraft 9.9.");
  EXPECT_TRUE(loader_versions(LoaderKind::fabric, "1.20.1", fetcher)
                  .error()
                  .starts_with(fabric.server().url("/v2/versions/loader/1.20.1") + " answered 404"));
  // Another failure is never explained away by the game list.
  fabric.server().set_standing_fault("/v2/versions/loader/9.8", test::Fault{.status = 403});
  EXPECT_TRUE(loader_versions(LoaderKind::fabric, "9.8", fetcher)
                  .error()
                  .starts_with(fabric.server().url("/v2/versions/loader/9.8") + " answered 403"));
  // A version that would change the request path is refused before any request.
  fabric.server().reset_counters();
  for (const char* bad : {"../v3/x", "1.21?x=1", "1.21/..", "", "1.21 4"})
    EXPECT_FALSE(loader_versions(LoaderKind::fabric, bad, fetcher)) << bad;
  EXPECT_EQ(fabric.server().total_requests(), 0u);
}

TEST(LoaderVersionList, ForgeAndNeoForgeFromTheirRepositories) {
  FakeMaven forge;
  FakeMaven neoforge("/releases");
  forge.use("CORVANE_FORGE_MAVEN_URL");
  neoforge.use("CORVANE_NEOFORGE_MAVEN_URL");
  const mojang::EngineFetcher fetcher;
  forge.set_metadata("net/minecraftforge/forge", {"1.20.1-47.1.0", "1.20.1-47.2.0", "1.20.2-48.0.1", "1.20.1-47.10.3"});
  forge.add("net/minecraftforge/forge/promotions_slim.json",
            R"({"promos": {"1.20.1-latest": "47.10.3", "1.20.1-recommended": "47.2.0"}})", false);
  neoforge.set_metadata("net/neoforged/neoforge", {"21.1.1-beta", "21.1.77", "21.10.2", "21.0.167", "21.1.100"});
  neoforge.set_metadata("net/neoforged/forge", {"1.20.1-47.1.106", "1.20.1-47.1.3"});

  auto forge_list = forge_versions(LoaderKind::forge, "1.20.1", fetcher);
  ASSERT_TRUE(forge_list) << forge_list.error();
  EXPECT_EQ(*forge_list, (std::vector<LoaderVersion>{{"47.10.3", false}, {"47.2.0", true}, {"47.1.0", false}}));
  EXPECT_EQ(pick_loader_version(LoaderKind::forge, *forge_list, "latest"), "47.2.0");

  EXPECT_EQ(forge_versions(LoaderKind::neoforge, "1.21.1", fetcher),
            (std::vector<LoaderVersion>{{"21.1.100", true}, {"21.1.77", true}, {"21.1.1-beta", false}}));
  EXPECT_EQ(forge_versions(LoaderKind::neoforge, "1.21", fetcher), (std::vector<LoaderVersion>{{"21.0.167", true}}));
  EXPECT_EQ(forge_versions(LoaderKind::neoforge, "1.20.1", fetcher),
            (std::vector<LoaderVersion>{{"47.1.106", true}, {"47.1.3", true}}));
  EXPECT_EQ(loader_versions(LoaderKind::neoforge, "1.19", fetcher).error(),
            "NeoForge has no loader for Minecraft 1.19.");

  neoforge.server().add_file("/releases/net/neoforged/neoforge/maven-metadata.xml", "<metadata><versioning>");
  EXPECT_FALSE(forge_versions(LoaderKind::neoforge, "1.21.1", fetcher));
}

TEST(DigestFiles, FirstWord) {
  EXPECT_EQ(first_word("  abc123  forge-installer.jar\n"), "abc123");
  EXPECT_EQ(first_word("\xc2\xa0" "abc\xe2\x80\x83tail"), "abc");
  EXPECT_EQ(first_word(" \n\t "), "");
}

}  // namespace
}  // namespace corvane::loaders
