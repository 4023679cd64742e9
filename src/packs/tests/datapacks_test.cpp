// The data packs of a world: listing, finding, installing, removing and sorting by kind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "corvane/test/temp_home.hpp"
#include "packs/datapacks.hpp"
#include "packs/tests/pack_fixture.hpp"

namespace corvane::datapacks {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::packs::data_zip;
using test::packs::make_zip;
using test::packs::mcmeta;
using ::testing::ElementsAre;

class DataPacks : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::TempDir trash;
  test::ScopedEnv trash_env{"CORVANE_LAUNCHER_TRASH", trash.path().string()};
  fs::path world() const { return dir.path() / "World"; }
  fs::path packs() const { return world() / "datapacks"; }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (const auto& pack : list_for_world(world())) out.push_back(pack.name + (pack.enabled ? " on" : " off"));
    return out;
  }
  std::set<std::string> files() const {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(packs(), ec)) out.insert(entry.path().filename().string());
    return out;
  }
};

TEST_F(DataPacks, ListQualifiesSortsAndReadsSwitchedOffIds) {
  data_zip(packs() / "B.zip");
  data_zip(packs() / "a.zip");
  data_zip(packs() / "Pack.ZIP");
  data_zip(packs() / "pack.jar");
  write_file(packs() / "c" / "pack.mcmeta", mcmeta(R"({"text": "Folder"})"));
  write_file(packs() / ".dot" / "pack.mcmeta", mcmeta("\"\""));
  write_file(packs() / "nometa" / "x.txt", "");
  make_zip(packs() / "notjson.zip", {{"pack.mcmeta", "{"}});
  write_file(world() / "datapacks.json", R"({"disabled": ["file/a.zip", "file/c", 3], "enabled": ["file/B.zip"]})");
  EXPECT_THAT(listed(), ElementsAre(".dot on", "a.zip off", "B.zip on", "c off", "Pack.ZIP on"));
  EXPECT_EQ(list_for_world(world())[3].description, "Folder");
  for (const char* record : {"[1]", "{", "{\"disabled\": \"file/a.zip\"}"}) {
    write_file(world() / "datapacks.json", record);
    EXPECT_THAT(listed(), ElementsAre(".dot on", "a.zip on", "B.zip on", "c on", "Pack.ZIP on")) << record;
  }
  EXPECT_TRUE(list_for_world(dir.path() / "none").empty());
}

TEST_F(DataPacks, FindMatchesTheNameOrTheNameWithZip) {
  data_zip(packs() / "terralith.zip");
  data_zip(packs() / "Terralith.zip");
  data_zip(packs() / "x.zip");
  data_zip(packs() / "x.zip.zip");
  EXPECT_EQ(find_data_pack(world(), "terralith")->name, "terralith.zip");
  EXPECT_EQ(find_data_pack(world(), "x.zip")->name, "x.zip");
  EXPECT_EQ(find_data_pack(world(), "TERRALITH").error(), "No data pack TERRALITH in " + packs().string());
}

TEST_F(DataPacks, InstallTakesFreeNamesAndForgetsOldChoices) {
  write_file(world() / "datapacks.json",
             R"({"zeta": 1, "disabled": ["file/Foo.zip", "file/other"], "enabled": [], "alpha": {"k": [1]}})");
  auto source = data_zip(dir.path() / "Foo.zip");
  auto first = install_pack(world(), source);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->name, "Foo.zip");
  EXPECT_TRUE(first->enabled);
  EXPECT_EQ(read_file(world() / "datapacks.json"),
            "{\n  \"zeta\": 1,\n  \"disabled\": [\n    \"file/other\"\n  ],\n  \"enabled\": [],\n"
            "  \"alpha\": {\n    \"k\": [\n      1\n    ]\n  }\n}");
  EXPECT_EQ(install_pack(world(), source)->name, "Foo (2).zip");
  auto upper = data_zip(dir.path() / "foo.ZIP");
  EXPECT_EQ(install_pack(world(), upper)->name, "foo.ZIP");
  EXPECT_EQ(install_pack(world(), upper)->name, "foo (2).zip");
}

TEST_F(DataPacks, AFailedInstallLeavesNoFile) {
  make_zip(dir.path() / "sub.zip", {{"inner/pack.mcmeta", "{}"}, {"data/x/a", ""}});
  make_zip(dir.path() / "res.zip", {{"pack.mcmeta", "{}"}, {"assets/x", ""}});
  make_zip(dir.path() / "bad.zip", {{"pack.mcmeta", "not json"}, {"data/x/a", ""}});
  write_file(dir.path() / "plain.zip", "plain");
  struct Case {
    std::string file;
    std::string error;
  };
  const std::vector<Case> cases{
      {"sub.zip", "sub.zip is not a pack: it has no pack.mcmeta."},
      {"res.zip", "res.zip has no data folder: it is a resource pack, not a data pack."},
      {"bad.zip", (packs() / "bad.zip").string() + " is not a data pack the game reads"},
  };
  for (const auto& c : cases) {
    auto refused = install_pack(world(), dir.path() / c.file);
    ASSERT_FALSE(refused) << c.file;
    EXPECT_EQ(refused.error(), c.error);
  }
  auto plain = install_pack(world(), dir.path() / "plain.zip");
  ASSERT_FALSE(plain);
  EXPECT_TRUE(plain.error().starts_with((dir.path() / "plain.zip").string() + ": ")) << plain.error();
  EXPECT_TRUE(files().empty());
}

TEST_F(DataPacks, RemoveTrashesThenForgets) {
  data_zip(packs() / "a.zip");
  write_file(world() / "datapacks.json", R"({"enabled": ["file/a.zip", "vanilla"]})");
  auto pack = find_data_pack(world(), "a");
  ASSERT_TRUE(pack);
  ASSERT_TRUE(remove_data_pack(world(), *pack));
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(fs::exists(trash.path() / "a.zip"));
  EXPECT_EQ(read_file(world() / "datapacks.json"), "{\n  \"enabled\": [\n    \"vanilla\"\n  ]\n}");
  // Nothing to drop: the file is not rewritten, nor created.
  fs::remove(world() / "datapacks.json");
  EXPECT_TRUE(update_datapacks_file(world(), "a.zip"));
  EXPECT_FALSE(fs::exists(world() / "datapacks.json"));
}

TEST(CountKinds, SortsFilesByWhatTheClientReads) {
  test::TempDir dir;
  make_zip(dir.path() / "p.zip", {{"pack.mcmeta", "{}"},
                                  {"data/", ""},
                                  {"data/x/recipe/a.json", ""},
                                  {"data/x/recipe/b.json", ""},
                                  {"data/x/worldgen/biome/c.json", ""},
                                  {"data/x/worldgen/configured_feature/d.json", ""},
                                  {"data/x/tags/block/e.json", ""},
                                  {"data/x/tags/worldgen/biome/f.json", ""},
                                  {"data/x/tags/g.json", ""},
                                  {"data/x/recipes/h.json", ""},
                                  {"assets/x/recipe/i.json", ""}});
  auto kinds = count_kinds(dir.path() / "p.zip");
  ASSERT_TRUE(kinds) << kinds.error();
  EXPECT_EQ(kinds->read, (std::vector<KindCount>{{"biome tag", 1}, {"block tag", 1}, {"recipe", 2}, {"worldgen", 1}}));
  EXPECT_EQ(kinds->unread, (std::vector<KindCount>{{"recipes", 1}, {"tags", 1}, {"worldgen configured_feature", 1}}));
  EXPECT_FALSE(count_kinds(dir.path() / "missing.zip"));
}

}  // namespace
}  // namespace corvane::datapacks
