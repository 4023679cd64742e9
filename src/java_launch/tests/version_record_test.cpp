#include <gtest/gtest.h>

#include <filesystem>

#include "corvane/test/fake_mojang.hpp"
#include "corvane/test/temp_home.hpp"
#include "java_launch/version_record.hpp"

namespace corvane::java_launch {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

Record library(const std::string& name, const std::string& path = "") {
  Record entry = {{"name", name}};
  if (!path.empty()) entry["downloads"] = {{"artifact", {{"path", path}}}};
  return entry;
}

std::vector<std::string> names(const Record& record) {
  std::vector<std::string> out;
  for (const auto& lib : record["libraries"]) out.push_back(lib["name"].get<std::string>());
  return out;
}

class VersionRecords : public ::testing::Test {
 protected:
  void put(const Record& record) {
    const std::string id = record["id"].get<std::string>();
    write_file(root.path() / "versions" / id / (id + ".json"), record.dump());
  }
  test::TempDir root;
};

TEST_F(VersionRecords, ARecordWithoutParentComesBackUnchanged) {
  Record plain = {{"id", "1.20.1"}, {"libraries", Record::array({library("a:b:1")})}};
  auto merged = merged_version(plain, root.path());
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(*merged, plain);
  EXPECT_FALSE(merged->contains("jar"));
}

// Each level merges its own parent first; a child's library replaces the parent's of the same
// group and artifact, whatever its version, but not one with another classifier.
TEST_F(VersionRecords, AChainMergesLibrariesArgumentsAndKeysLevelByLevel) {
  put({{"id", "1.20.1"},
       {"type", "release"},
       {"mainClass", "net.minecraft.client.main.Main"},
       {"assetIndex", {{"id", "5"}}},
       {"arguments", {{"game", {"--username"}}, {"jvm", {"-cp"}}}},
       {"libraries",
        {library("org.lwjgl:lwjgl:3.3.1"), library("net.fabricmc:intermediary:1.19.4"), library("com.old:gone:1")}}});
  put({{"id", "fabric-base"},
       {"inheritsFrom", "1.20.1"},
       {"libraries", {library("com.old:gone:2"), library("org.lwjgl:lwjgl:3.3.1:natives-linux")}}});
  Record child = {{"id", "fabric-1.20.1"},
                  {"inheritsFrom", "fabric-base"},
                  {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                  {"arguments", {{"game", {"--fabric"}}}},
                  {"libraries", {library("net.fabricmc:intermediary:1.20.1")}}};
  auto merged = merged_version(child, root.path());
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(names(*merged), (std::vector<std::string>{"net.fabricmc:intermediary:1.20.1", "com.old:gone:2",
                                                      "org.lwjgl:lwjgl:3.3.1:natives-linux", "org.lwjgl:lwjgl:3.3.1"}));
  EXPECT_EQ((*merged)["mainClass"], "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ((*merged)["id"], "fabric-1.20.1");
  EXPECT_EQ((*merged)["assetIndex"]["id"], "5");
  EXPECT_EQ((*merged)["arguments"]["game"], Record({"--username", "--fabric"}));
  EXPECT_EQ((*merged)["arguments"]["jvm"], Record({"-cp"}));
  // Neither names a jar: the game's own client jar is started.
  EXPECT_EQ((*merged)["jar"], "1.20.1");
  EXPECT_FALSE(merged->contains("inheritsFrom"));
}

TEST_F(VersionRecords, MergeFailures) {
  put({{"id", "A"}, {"inheritsFrom", "B"}});
  put({{"id", "B"}, {"inheritsFrom", "A"}});
  struct Case {
    Record record;
    std::string error;
  };
  for (const auto& c : {Case{{{"id", "A"}, {"inheritsFrom", "B"}}, "B: inheritsFrom loops"},
                        Case{{{"id", "self"}, {"inheritsFrom", "self"}}, "self: inheritsFrom loops"},
                        Case{{{"id", "x"}, {"inheritsFrom", "../escape"}}, "Unsafe path ../escape in the version file"}}) {
    auto merged = merged_version(c.record, root.path());
    ASSERT_FALSE(merged) << c.record.dump();
    EXPECT_EQ(merged.error(), c.error);
  }
  auto missing = merged_version({{"id", "x"}, {"inheritsFrom", "absent"}}, root.path());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with((root.path() / "versions/absent/absent.json").string() + ": "))
      << missing.error();
}

TEST(LibraryKey, IgnoresTheVersionAndKeepsTheClassifier) {
  struct Case {
    Record library;
    std::string key;
  };
  for (const auto& c : {Case{library("g:a:1"), "g:a"}, Case{library("g:a"), "g:a"},
                        Case{library("g:a:1:natives-linux"), "g:a:natives-linux"}, Case{library("solo"), "solo:"},
                        Case{Record{{"name", 5}}, ":"}, Case{Record::object(), ":"}}) {
    EXPECT_EQ(library_key(c.library), c.key) << c.library.dump();
  }
}

TEST(RulesAllow, FollowsTheLastRuleThatApplies) {
  const std::vector<std::string> none;
  const std::vector<std::string> resolution{"has_custom_resolution"};
  struct Case {
    Record rules;
    std::vector<std::string> features;
    bool allowed;
  };
  const Record allow = {{"action", "allow"}};
  for (const auto& c : {
           Case{Record(), none, true},
           Case{Record("text"), none, true},
           Case{Record::array(), none, false},
           Case{{allow, {{"action", "disallow"}, {"os", {{"name", "osx"}}}}}, none, true},
           Case{{{{"action", "allow"}, {"os", {{"name", "osx"}}}}}, none, false},
           Case{{{{"action", "allow"}, {"os", {{"name", "linux"}}}}}, none, true},
           Case{{{{"action", "allow"}, {"os", {{"arch", "x86"}}}}}, none, false},
           Case{{{{"action", "allow"}, {"os", {{"arch", "arm64"}}}}}, none, false},
           Case{{{{"action", "allow"}, {"os", {{"name", "linux"}, {"version", "^10"}}}}}, none, true},
           Case{{{{"action", "allow"}, {"features", {{"has_custom_resolution", true}}}}}, resolution, true},
           Case{{{{"action", "allow"}, {"features", {{"has_custom_resolution", true}}}}}, none, false},
           Case{{{{"action", "allow"}, {"features", {{"has_custom_resolution", false}}}}}, none, true},
           Case{{{{"action", "allow"}, {"features", {{"has_custom_resolution", "yes"}}}}}, resolution, false},
           Case{{{{"action", "ALLOW"}}}, none, false},
       }) {
    EXPECT_EQ(rules_allow(c.rules, os_name, c.features), c.allowed) << c.rules.dump();
  }
}

TEST_F(VersionRecords, ClassPathListsEachArtifactOnceAndTheClientJarLast) {
  Record record = {{"id", "1.20.1"},
                   {"libraries",
                    {library("a:one:1", "a/one.jar"), library("a:no-path:1"),
                     Record{{"name", "a:mac:1"},
                            {"downloads", {{"artifact", {{"path", "a/mac.jar"}}}}},
                            {"rules", {{{"action", "allow"}, {"os", {{"name", "osx"}}}}}}},
                     library("b:one:1", "a/one.jar"), library("c:jar:1", "../versions/1.20.1/1.20.1.jar")}}};
  auto refused = class_path(record, root.path(), os_name);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Unsafe path ../versions/1.20.1/1.20.1.jar in the version file");

  record["libraries"].erase(4);
  record["libraries"].push_back(library("c:jar:1", "versions/1.20.1/1.20.1.jar"));
  record["jar"] = "1.20";
  auto entries = class_path(record, root.path(), os_name);
  ASSERT_TRUE(entries) << entries.error();
  const fs::path libraries = root.path() / "libraries";
  EXPECT_EQ(*entries, (std::vector<fs::path>{libraries / "a/one.jar", libraries / "versions/1.20.1/1.20.1.jar",
                                             root.path() / "versions/1.20/1.20.jar"}));

  auto no_id = class_path(Record::object(), root.path(), os_name);
  ASSERT_FALSE(no_id);
  EXPECT_EQ(no_id.error(), "The version file has no id");
}

class Natives : public VersionRecords {
 protected:
  Record with_natives(const std::string& archive_bytes, Record extract = Record()) {
    write_file(root.path() / "libraries/n/natives-linux.jar", archive_bytes);
    Record lib = {{"name", "n:n:1"},
                  {"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows-${arch}"}}},
                  {"downloads", {{"classifiers", {{"natives-linux", {{"path", "n/natives-linux.jar"}}}}}}}};
    if (!extract.is_null()) lib["extract"] = extract;
    return {{"id", "v"}, {"libraries", {lib}}};
  }
  fs::path folder() const { return root.path() / "natives" / "v"; }
};

TEST_F(Natives, UnpackOnlyThisLaunchsFilesAndStayInsideTheFolder) {
  // A file from an earlier launch goes; exclusions, folder entries and entries that climb out
  // are left out.
  write_file(folder() / "stale.so", "old");
  auto record = with_natives(test::make_zip({{"META-INF/", ""},
                                             {"META-INF/MANIFEST.MF", "m"},
                                             {"liblwjgl.so", "native"},
                                             {"sub\\inner.so", "inner"},
                                             {"../escape.so", "outside"},
                                             {"a/../../escape2.so", "outside"},
                                             {"/absolute.so", "outside"}}),
                             Record{{"exclude", {"META-INF/", 7}}});
  auto done = extract_natives(record, root.path(), os_name, folder());
  ASSERT_TRUE(done) << done.error();
  const auto tree = test::tree_snapshot(root.path() / "natives");
  EXPECT_EQ(tree, (std::map<std::string, std::string>{{"v", "folder"},
                                                      {"v/liblwjgl.so", "file:native"},
                                                      {"v/sub", "folder"},
                                                      {"v/sub/inner.so", "file:inner"}}));
  EXPECT_FALSE(fs::exists("/absolute.so"));
}

TEST_F(Natives, LimitsAndBrokenArchivesEndTheLaunch) {
  const auto many = test::make_zip({{"a.so", "1"}, {"b.so", "2"}, {"c.so", "3"}});
  auto too_many = extract_natives(with_natives(many), root.path(), os_name, folder(), NativeLimits{2, 100, 1000});
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().find("more than 2 entries"), std::string::npos) << too_many.error();

  const auto big = test::make_zip({{"big.so", std::string(5000, 'x')}});
  auto too_big = extract_natives(with_natives(big), root.path(), os_name, folder(), NativeLimits{10, 1000, 100000});
  ASSERT_FALSE(too_big);
  EXPECT_NE(too_big.error().find("big.so is larger than"), std::string::npos) << too_big.error();
  EXPECT_FALSE(fs::exists(folder() / "big.so"));

  const auto two = test::make_zip({{"a.so", std::string(600, 'x')}, {"b.so", std::string(600, 'y')}});
  auto total = extract_natives(with_natives(two), root.path(), os_name, folder(), NativeLimits{10, 1000, 1000});
  ASSERT_FALSE(total);
  EXPECT_NE(total.error().find("the natives are larger than"), std::string::npos) << total.error();

  auto broken = extract_natives(with_natives("not a zip"), root.path(), os_name, folder());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with((root.path() / "libraries/n/natives-linux.jar").string() + ": "))
      << broken.error();
}

class Assets : public VersionRecords {
 protected:
  void index(const Record& body) { write_file(root.path() / "assets/indexes/legacy.json", body.dump()); }
  void object(const std::string& hash, const std::string& bytes) {
    write_file(root.path() / "assets/objects" / hash.substr(0, 2) / hash, bytes);
  }
  test::TempDir game;
};

TEST_F(Assets, OldVersionsGetTheirObjectsCopiedUnderTheirNames) {
  const Record record = {{"id", "1.5"}};
  // No index: the assets folder itself, nothing copied.
  auto plain = prepare_assets(record, root.path(), game.path());
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, root.path() / "assets");

  const std::string hash(40, 'a');
  object(hash, "sound");
  const Record objects = {{"sounds/a.ogg", {{"hash", hash}}}, {"short.ogg", {{"hash", "abc"}}}};
  index({{"virtual", true}, {"objects", objects}});
  write_file(root.path() / "assets/virtual/legacy/kept.ogg", "kept");
  auto virtual_copy = prepare_assets(record, root.path(), game.path());
  ASSERT_TRUE(virtual_copy) << virtual_copy.error();
  EXPECT_EQ(*virtual_copy, root.path() / "assets/virtual/legacy");
  EXPECT_EQ(read_file(*virtual_copy / "sounds/a.ogg"), "sound");
  EXPECT_FALSE(fs::exists(*virtual_copy / "short.ogg"));

  index({{"map_to_resources", true}, {"objects", objects}});
  auto resources = prepare_assets(record, root.path(), game.path());
  ASSERT_TRUE(resources) << resources.error();
  EXPECT_EQ(*resources, game.path() / "resources");
  EXPECT_EQ(read_file(game.path() / "resources/sounds/a.ogg"), "sound");

  index({{"virtual", true}, {"objects", {{"../out.ogg", {{"hash", hash}}}}}});
  auto unsafe = prepare_assets(record, root.path(), game.path());
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error(), "Unsafe path ../out.ogg in the version file");

  write_file(root.path() / "assets/indexes/legacy.json", "{");
  auto broken = prepare_assets(record, root.path(), game.path());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with((root.path() / "assets/indexes/legacy.json").string() + ": "));
}

}  // namespace
}  // namespace corvane::java_launch
