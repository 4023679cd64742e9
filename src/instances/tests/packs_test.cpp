#include "instances/packs.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "corvane/test/temp_home.hpp"
#include "instances/tests/pack_fixtures.hpp"

namespace corvane::instances {
namespace {

namespace fs = std::filesystem;
using test_packs::installed_json;
using test_packs::ported_json;

std::vector<std::string> names_of(const std::vector<Installed>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.name);
  return out;
}

TEST(InstalledPackRecord, ReadsAndRefuses) {
  auto record = parse_pack_record(
      R"({"id": "sky", "name": "Sky", "version": "2", "sha256": "ab", "mods": ["m1 1.0", "m2 x"],
          "folder": "/elsewhere", "files": {"x": [1]}})"
      "\n");
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->mods, (std::vector<std::string>{"m1 1.0", "m2 x"}));
  EXPECT_TRUE(record->folder.empty());  // a stored "folder" is an unknown key
  EXPECT_TRUE(parse_pack_record(R"({"id": "a", "name": "", "version": "", "sha256": "", "mods": []})"));
  EXPECT_TRUE(parse_pack_record(R"(["a", "A", "1", "ab", []])"));

  struct Refused {
    std::string input;
    const char* error;
  };
  for (const Refused& c : {
           Refused{R"({"id": "a", "name": "A", "version": "1", "sha256": "ab"})", "missing field `mods`"},
           Refused{R"({"id": "a", "id": "b", "name": "A", "version": "1", "sha256": "ab", "mods": []})",
                   "duplicate field `id`"},
           Refused{R"({"id": "a", "name": "A", "version": "1", "sha256": null, "mods": []})", "expected a string"},
           Refused{R"({"id": "a", "name": "A", "version": "1", "sha256": "ab", "mods": "m"})", "expected a sequence"},
           Refused{R"({"id": "a", "name": "A", "version": "1", "sha256": "ab", "mods": ["m", 2]})",
                   "expected a string"},
           Refused{installed_json("a", "A") + " x", "trailing characters"},
           Refused{ported_json("Sky"), "missing field `id`"},
           Refused{R"(["a", "A", "1", "ab"])", "invalid length 4, expected 5 elements"},
           Refused{"", "EOF"},
       }) {
    auto out = parse_pack_record(c.input);
    ASSERT_FALSE(out) << c.input;
    EXPECT_NE(out.error().find(c.error), std::string::npos) << c.input << "\n  gave: " << out.error();
  }
}

TEST(InstalledPackRecord, WrittenWholeAndReadBackWithItsFolder) {
  test::TempDir dir;
  Installed record{.id = "sky", .name = "Sky", .version = "2", .sha256 = "ab", .mods = {"m1 x"}, .folder = "/ignored"};
  ASSERT_TRUE(write_pack_record(record, dir.path()));
  EXPECT_EQ(test::read_file(dir.path() / "pack.json"),
            "{\n  \"id\": \"sky\",\n  \"name\": \"Sky\",\n  \"version\": \"2\",\n  \"sha256\": \"ab\",\n"
            "  \"mods\": [\n    \"m1 x\"\n  ]\n}");
  auto back = read_pack_record(dir.path());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->folder, dir.path());
  EXPECT_EQ(back->mods, record.mods);
  EXPECT_TRUE(pack_folder_holds_record(dir.path()));

  auto missing = read_pack_record(dir.path() / "none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with((dir.path() / "none" / "pack.json").string() + ": ")) << missing.error();
  EXPECT_FALSE(pack_folder_holds_record(dir.path() / "none"));

  for (const char* id : {"../ports/x", "a/b", "..", ""}) {
    test::write_file(dir.path() / "unsafe" / "pack.json", installed_json(id, "Unsafe"));
    auto unsafe = read_pack_record(dir.path() / "unsafe");
    ASSERT_FALSE(unsafe) << id;
    EXPECT_TRUE(unsafe.error().starts_with((dir.path() / "unsafe" / "pack.json").string() + ": ")) << unsafe.error();
  }

  test::write_file(dir.path() / "ported" / "pack.json", ported_json("Sky"));
  EXPECT_FALSE(pack_folder_holds_record(dir.path() / "ported"));
  auto wrong = read_pack_record(dir.path() / "ported");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with((dir.path() / "ported" / "pack.json").string() + ": missing field `id`"))
      << wrong.error();
}

TEST(PackFolders, NamesFromOutsideStayOneComponent) {
  EXPECT_EQ(pack_folder_in("/g/corvane-packs", "sky"), fs::path("/g/corvane-packs/sky"));
  for (const char* bad : {"", ".", "..", "../ports/x", "a/b", "a\\b", "/abs"})
    EXPECT_FALSE(pack_folder_in("/g/corvane-packs", bad)) << bad;
}

using PackHome = test::HomeTest;

TEST_F(PackHome, PackFolderPlaces) {
  EXPECT_EQ(ports_dir(), home.game_home() / "ports");
  EXPECT_EQ(shared_packs_folder(), home.game_home() / "corvane-packs");
  test::write_file(home.game_home() / "corvane-packs" / "sky" / "pack.json", installed_json("sky", "Sky"));
  auto shared = shared_pack_files();
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared.front().folder, home.game_home() / "corvane-packs" / "sky");
  EXPECT_EQ(game_dir_of("/p/sky"), fs::path("/p/sky/home"));
}

// corvane-packs with good records, a damaged one, folders and files that are no pack, and
// links: the lenient listing sorts what reads, the strict one stops at the damage.
class SharedPackListing : public ::testing::Test {
 protected:
  void SetUp() override {
    packs = dir.path() / "corvane-packs";
    test::write_file(packs / "b" / "pack.json", installed_json("b", "beta"));
    test::write_file(packs / "a" / "pack.json", installed_json("a", "Alpha"));
    test::write_file(packs / "e1" / "pack.json", installed_json("e1",
                                                                "\xC3\x89"
                                                                "b"));  // "Éb"
    test::write_file(packs / "e2" / "pack.json", installed_json("e2",
                                                                "\xC3\xA9"
                                                                "a"));  // "éa"
    test::write_file(packs / "s1" / "pack.json", installed_json("s1", "same"));
    test::write_file(packs / "s2" / "pack.json", installed_json("s2", "SAME"));
    test::write_file(packs / "no-record" / "other.json", "{}");
    test::write_file(packs / "pack.json", installed_json("f", "plain file"));
    test::write_file(dir.path() / "outside" / "pack.json", installed_json("l", "linked"));
    fs::create_directory_symlink(dir.path() / "outside", packs / "link");
  }

  test::TempDir dir;
  fs::path packs;
};

TEST_F(SharedPackListing, LenientListingSortsByUnicodeLowerCase) {
  auto listed = sorted_folder_entries(packs);
  ASSERT_EQ(listed.size(), 7u);
  std::vector<std::string> names = names_of(listed);
  // Equal lower-cased names keep the order the folder lists them in.
  auto strict = collect_packs(packs);
  ASSERT_TRUE(strict) << strict.error();
  auto order = names_of(*strict);
  bool same_first = std::find(order.begin(), order.end(), "same") < std::find(order.begin(), order.end(), "SAME");
  std::vector<std::string> expected{"Alpha",
                                    "beta",
                                    "linked",
                                    same_first ? "same" : "SAME",
                                    same_first ? "SAME" : "same",
                                    "\xC3\xA9"
                                    "a",
                                    "\xC3\x89"
                                    "b"};
  EXPECT_EQ(names, expected);

  auto linked = std::find_if(listed.begin(), listed.end(), [](const Installed& r) { return r.name == "linked"; });
  EXPECT_EQ(linked->folder, packs / "link");  // under the link's own path
}

TEST_F(SharedPackListing, ADamagedRecordIsLeftOutOrStopsTheStrictWalk) {
  test::write_file(packs / "broken" / "pack.json", R"({"id": "x")");
  EXPECT_EQ(sorted_folder_entries(packs).size(), 7u);
  // Folder after folder: the second is missing, the third holds "outside" and corvane-packs
  // itself (its plain pack.json file makes it a pack folder).
  auto all = names_of(pack_records_in({packs, dir.path() / "missing", dir.path()}));
  ASSERT_EQ(all.size(), 9u);
  std::sort(all.end() - 2, all.end());
  EXPECT_EQ(all[7], "linked");
  EXPECT_EQ(all[8], "plain file");

  auto strict = collect_packs(packs);
  ASSERT_FALSE(strict);
  EXPECT_TRUE(strict.error().starts_with((packs / "broken" / "pack.json").string() + ": ")) << strict.error();
}

TEST_F(SharedPackListing, ADanglingEntryIsLeftOutOrStopsTheStrictWalk) {
  // A pack.json that is a dangling link still marks a pack folder; its record does not read.
  fs::create_directories(packs / "dangling-record");
  fs::create_symlink(dir.path() / "gone.json", packs / "dangling-record" / "pack.json");
  fs::create_symlink(dir.path() / "gone", packs / "dangling-folder");
  EXPECT_EQ(sorted_folder_entries(packs).size(), 7u);
  auto strict = collect_packs(packs);
  ASSERT_FALSE(strict);
  EXPECT_TRUE(strict.error().find("dangling") != std::string::npos) << strict.error();
}

TEST(SharedPackListingEmpty, AMissingFolderListsNothing) {
  test::TempDir dir;
  EXPECT_TRUE(sorted_folder_entries(dir.path() / "corvane-packs").empty());
  auto strict = collect_packs(dir.path() / "corvane-packs");
  ASSERT_TRUE(strict);
  EXPECT_TRUE(strict->empty());
  auto ports = collect_ports(dir.path() / "ports");
  ASSERT_TRUE(ports);
  EXPECT_TRUE(ports->empty());
  EXPECT_TRUE(ported_packs_of(dir.path() / "ports").empty());
}

TEST(PortedPackListing, NamesFallBackToTheFolderAndDamageIsLeftOut) {
  test::TempDir dir;
  auto ports = dir.path() / "ports";
  test::write_file(ports / "sky" / "pack.json", ported_json("Sky Pack"));
  test::write_file(ports / "unnamed" / "pack.json", ported_json(""));
  test::write_file(ports / "shared" / "pack.json", installed_json("shared", "Shared"));  // not a ported pack
  test::write_file(ports / "empty" / "readme.txt", "");

  auto entry = read_ported_pack(ports / "unnamed");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->id, "unnamed");
  EXPECT_EQ(entry->name, "unnamed");
  EXPECT_EQ(entry->folder, ports / "unnamed");

  auto listed = ported_packs_of(ports);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : listed) got.emplace_back(e.id, e.name);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"sky", "Sky Pack"}, {"unnamed", "unnamed"}}));

  auto strict = collect_ports(ports);
  ASSERT_FALSE(strict);
  EXPECT_TRUE(strict.error().starts_with((ports / "shared" / "pack.json").string() + ": missing field `format`"))
      << strict.error();
}

TEST(PortedPackListing, TheFolderListingTakesRealFoldersOnly) {
  test::TempDir dir;
  auto ports = dir.path() / "ports";
  auto none = folder_entries(ports);
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());

  test::write_file(ports / "sky" / "pack.json", ported_json("Sky"));
  test::write_file(ports / "notes" / "readme.txt", "");
  test::write_file(dir.path() / "outside" / "pack.json", ported_json("Outside"));
  fs::create_directory_symlink(dir.path() / "outside", ports / "linked");
  auto listed = folder_entries(ports);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, "Sky");

  test::write_file(ports / "broken" / "pack.json", "{");
  auto broken = folder_entries(ports);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with((ports / "broken" / "pack.json").string() + ": ")) << broken.error();

  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  EXPECT_FALSE(folder_entries(dir.path() / "dangling"));
}

TEST(FolderListing, AMissingFolderIsEmptyButADanglingLinkIsAnError) {
  test::TempDir dir;
  auto missing = read_folder_or_empty(dir.path() / "ports");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_TRUE(missing->empty());

  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  auto dangling = read_folder_or_empty(dir.path() / "dangling");
  ASSERT_FALSE(dangling);
  EXPECT_TRUE(dangling.error().starts_with((dir.path() / "dangling").string() + ": ")) << dangling.error();

  test::write_file(dir.path() / "file", "x");
  EXPECT_FALSE(read_folder_or_empty(dir.path() / "file"));

  test::write_file(dir.path() / "full" / "a", "");
  auto full = read_folder_or_empty(dir.path() / "full");
  ASSERT_TRUE(full);
  ASSERT_EQ(full->size(), 1u);
}

TEST(ReadCapped, TheLimitIsInclusive) {
  test::TempDir dir;
  test::write_file(dir.path() / "f", "12345");
  EXPECT_EQ(read_capped(dir.path() / "f", 5), "12345");
  auto over = read_capped(dir.path() / "f", 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, files::ReadError::Kind::too_large);
  EXPECT_EQ(over.error().reason, "file too large");
  auto missing = read_capped(dir.path() / "none", 4);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().missing());
}

TEST(CarriedContentMods, OnlyCarryFoldersWithAModFileSorted) {
  test::TempDir dir;
  EXPECT_TRUE(carried_content_mods(dir.path()).empty());
  test::write_file(dir.path() / "mods" / "zeta" / "carry" / "corvane-mod.toml", "");
  test::write_file(dir.path() / "mods" / "alpha" / "carry" / "corvane-mod.toml", "");
  test::write_file(dir.path() / "mods" / "bare" / "carry" / "data" / "x.json", "");
  test::write_file(dir.path() / "mods" / "plain.jar", "");
  EXPECT_EQ(carried_content_mods(dir.path()),
            (std::vector<fs::path>{dir.path() / "mods" / "alpha" / "carry", dir.path() / "mods" / "zeta" / "carry"}));
}

TEST(ImportAndPortPack, SumsUpWhatThePortLeft) {
  test::TempDir dir;
  auto folder = dir.path() / "sky-pack";
  test::write_file(folder / "pack.json", ported_json(""));
  test::write_file(folder / "resourcepacks.json", R"({"files": {
      "b.zip": {"state": "missing", "detail": "not at hand"},
      "a.zip": {"state": "available", "detail": "staged"}}})");
  test::write_file(folder / "profile-resourcepacks.json", R"({"files": {
      "b.zip": {"state": "missing", "detail": "not at hand"},
      "c.zip": {"state": "conflict", "detail": "existing pack preserved"},
      "a.zip": {"state": "failed", "detail": "no room"}}})");
  test::write_file(folder / "coverage.json", R"([
      ["old", "Old", "content", "data", "", "unknown", "not-yet", "r", "", 0, true],
      ["new", "New", "content", "data", "", "unknown", "not-yet", "r"]])");
  auto record = [](const char* key, const char* cls, const char* tier) {
    return fmt::format(R"(["{}", "", "", "mods/{}.jar", "{}", "{}", "", "", "", "", "", [], [], [], 0])", key, key, cls,
                       tier);
  };
  test::write_file(folder / "inventory.json",
                   "[" + record("old", "content", "data") + "," + record("new", "content", "data") + "," +
                       record("new2", "content", "data") + "," + record("lib", "library", "data") + "," +
                       record("deep", "content", "deep") + "]");

  auto pack = import_and_port_pack(folder);
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_EQ(pack->display_name, "sky-pack");
  EXPECT_EQ(pack->folder_name, "sky-pack");
  EXPECT_EQ(pack->pack.format, "mrpack");
  EXPECT_EQ(pack->coverage.size(), 2u);
  EXPECT_EQ(pack->ready_content, 2u);
  EXPECT_EQ(pack->notes, (std::vector<std::string>{"a.zip: Failed: no room", "b.zip: Missing: not at hand",
                                                   "c.zip: Conflict: existing pack preserved"}));

  // Damaged side files shrink the result; only pack.json fails it.
  test::write_file(folder / "coverage.json", "[{]");
  test::write_file(folder / "inventory.json", "[1]");
  test::write_file(folder / "profile-resourcepacks.json",
                   R"({"files": {"d.zip": {"state": "Missing", "detail": ""}}})");
  pack = import_and_port_pack(folder);
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_TRUE(pack->coverage.empty());
  EXPECT_EQ(pack->ready_content, 0u);
  EXPECT_EQ(pack->notes, std::vector<std::string>{"b.zip: Missing: not at hand"});

  test::write_file(folder / "pack.json", "{}");
  auto broken = import_and_port_pack(folder);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with((folder / "pack.json").string() + ": missing field `name`")) << broken.error();
}

TEST(StageResourcePacks, WritesTheReportOrOnlyPrintsWhyNot) {
  test::TempDir dir;
  auto folder = dir.path() / "sky-pack";
  test::write_file(folder / "pack.json", ported_json("Sky"));
  test::write_file(folder / "resourcepacks" / "Faithful.zip", "zip");

  stage_resource_packs(folder);
  EXPECT_EQ(test::read_file(folder / "home" / "resourcepacks" / "Faithful.zip"), "zip");
  const std::string report = test::read_file(folder / "profile-resourcepacks.json");
  EXPECT_EQ(report, R"json({
  "files": {
    "Faithful.zip": {
      "state": "available",
      "detail": "staged; enable in Resource Packs (rendering not checked)"
    }
  }
})json");
  auto pack = import_and_port_pack(folder);
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_TRUE(pack->notes.empty());

  // A failed staging leaves the last report in place and tells why on standard error.
  test::write_file(folder / "resourcepacks" / "Bad" / "pack.mcmeta", "{}");
  test::write_file(folder / "resourcepacks" / "Bad" / "x.png", "1");
  test::write_file(folder / "resourcepacks" / "Bad" / "X.png", "2");
  ::testing::internal::CaptureStderr();
  stage_resource_packs(folder);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "resource packs not installed: case-conflicting resource-pack path: Bad/x.png\n");
  EXPECT_EQ(test::read_file(folder / "profile-resourcepacks.json"), report);
}

TEST_F(PackHome, StrictInstanceListJoinsPackEntriesOrStopsAtTheFirstFault) {
  const auto game = home.game_home();
  std::filesystem::create_directories(game / "instances" / "survival");
  test::write_file(game / "ports" / "sky" / "pack.json", ported_json("Sky Pack"));
  test::write_file(game / "corvane-packs" / "tiny" / "pack.json", installed_json("tiny", ""));
  Store store;
  store.instances["port:sky"].group = "Packs";
  store.instances["pack:tiny"].name = "Renamed";

  auto list = instance_list_strict(game, store);
  ASSERT_TRUE(list) << list.error();
  std::vector<std::string> keys;
  for (const auto& instance : *list) keys.push_back(instance.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"corvane", "pack:tiny", "survival", "port:sky"}));
  const Instance& port = list->back();
  EXPECT_EQ(port.kind, InstanceKind::Port);
  EXPECT_EQ(port.name, "Sky Pack");
  EXPECT_EQ(port.folder, game / "ports" / "sky");
  EXPECT_EQ(port.game_folder, game / "ports" / "sky" / "home");
  EXPECT_EQ((*list)[1].name, "Renamed");
  EXPECT_EQ((*list)[1].game_folder, game / "corvane-packs" / "tiny" / "home");

  // What the lenient list leaves out is the strict list's error.
  test::write_file(game / "corvane-packs" / "broken" / "pack.json", "{");
  auto damaged = instance_list_strict(game, store);
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().starts_with((game / "corvane-packs" / "broken" / "pack.json").string()))
      << damaged.error();
  std::filesystem::remove_all(game / "corvane-packs" / "broken");

  std::filesystem::remove_all(game / "ports");
  test::write_file(game / "ports", "not a folder");
  auto unlisted = instance_list_strict(game, store);
  ASSERT_FALSE(unlisted);
  EXPECT_TRUE(unlisted.error().starts_with((game / "ports").string() + ": ")) << unlisted.error();
}

}  // namespace
}  // namespace corvane::instances
