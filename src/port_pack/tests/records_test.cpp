#include <gtest/gtest.h>

#include <string>

#include "corvane/test/temp_home.hpp"
#include "port_pack/port_pack.hpp"

namespace corvane::port_pack {
namespace {

// A refused input and a piece of the error it must give ("" when any error will do).
struct Refused {
  std::string input;
  std::string error;
};

template <class Parse>
void expect_refused(Parse parse, const std::vector<Refused>& cases) {
  for (const auto& c : cases) {
    auto out = parse(c.input);
    ASSERT_FALSE(out) << c.input;
    EXPECT_NE(out.error().find(c.error), std::string::npos) << c.input << "\n  gave: " << out.error();
    EXPECT_NE(out.error().find(" at line "), std::string::npos) << out.error();
  }
}

const std::string pack_head =
    R"("name": "Sky", "format": "mrpack", "minecraft": "1.21.1", "loader": "fabric", "loader_version": "0.16")";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string pack_with(const std::string& files, const std::string& rest = R"("overrides": {})") {
  return "{" + pack_head + R"(, "files": [)" + files + "], " + rest + "}";
}

TEST(PortedPackRecord, ReadsEveryFieldAndTheDefaults) {
  auto pack = parse_pack(pack_with(
                             R"({"path": "mods/a.jar", "client": "required", "server": ""},
         {"path": "mods/b.jar", "sha1": "ab", "client": "", "server": "optional", "downloads": ["https://x.test/b"],
          "curseforge": [12, 34], "mod_id": "b", "name": "B", "version": "1.0", "jar": "jars/b.jar", "extra": [1, {"x": 2}]})",
                             R"("overrides": {"config": 3, "config": 5, "kubejs": 1}, "unknown": {"deep": [[]]})") +
                         "\n");
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_EQ(pack->name, "Sky");
  EXPECT_EQ(pack->curseforge_files, 0u);
  ASSERT_EQ(pack->files.size(), 2u);
  const auto& bare = pack->files[0];
  EXPECT_FALSE(bare.sha1 || bare.curseforge || bare.mod_id || bare.name || bare.version || bare.jar);
  EXPECT_TRUE(bare.downloads.empty());
  const auto& full = pack->files[1];
  EXPECT_EQ(full.curseforge, (std::array<std::uint64_t, 2>{12, 34}));
  EXPECT_EQ(full.jar, "jars/b.jar");
  EXPECT_EQ(full.downloads, std::vector<std::string>{"https://x.test/b"});
  // Of a name given twice inside the counts the later one counts.
  EXPECT_EQ(pack->overrides, (std::map<std::string, std::uint64_t>{{"config", 5}, {"kubejs", 1}}));

  auto nulls = parse_pack(pack_with(
      R"({"path": "p", "client": "", "server": "", "sha1": null, "curseforge": null, "mod_id": null, "jar": null})",
      R"("overrides": {}, "curseforge_files": 7)"));
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_FALSE(nulls->files[0].sha1 || nulls->files[0].curseforge || nulls->files[0].jar);
  EXPECT_EQ(nulls->curseforge_files, 7u);
}

TEST(PortedPackRecord, RefusesWhatTheWriterNeverWrites) {
  const std::string file = R"({"path": "p", "client": "", "server": ""})";
  expect_refused(
      parse_pack,
      {
          {pack_with(R"({"path": "p", "client": "", "server": "", "downloads": null})"), "expected a sequence"},
          {pack_with(R"({"path": "p", "client": "", "server": "", "curseforge": [1, 2, 3]})"), "invalid length 3"},
          {pack_with(R"({"path": "p", "client": "", "server": "", "curseforge": [1]})"), "invalid length 1"},
          {pack_with(R"({"path": "p", "client": "", "server": "", "curseforge": [1, -2]})"), "invalid value"},
          {pack_with(R"({"path": "p", "client": ""})"), "missing field `server`"},
          {pack_with(R"({"path": "p", "path": "q", "client": "", "server": ""})"), "duplicate field `path`"},
          {pack_with(file, R"("overrides": null)"), "expected a map"},
          {pack_with(file, R"("other": 1)"), "missing field `overrides`"},
          {pack_with(file, R"("overrides": {"config": 1.5})"), "invalid type"},
          {pack_with(file, R"("overrides": {"config": 1e2})"), "invalid type"},
          {pack_with(file, R"("overrides": {}, "curseforge_files": -1)"), "invalid value"},
          {pack_with(file) + " {}", "trailing characters"},
          {"{" + pack_head + R"(, "name": "again", "files": [], "overrides": {}})", "duplicate field `name`"},
          {R"({"format": "mrpack"})", "missing field `name`"},
          {"[1]", ""},
          {"", ""},
      });
}

TEST(PortedPackRecord, WritingLeavesOutWhatIsAbsentAndReadsBack) {
  Pack pack{.name = "Sky",
            .format = "curseforge",
            .files = {PackFile{.path = "mods/curseforge-1-2", .curseforge = std::array<std::uint64_t, 2>{1, 2}}}};
  auto text = json::pretty(json::encode(pack));
  EXPECT_EQ(text.find("curseforge_files"), std::string::npos);
  EXPECT_EQ(text.find("sha1"), std::string::npos);
  EXPECT_EQ(text.find("downloads"), std::string::npos);
  pack.curseforge_files = 4;
  auto again = parse_pack(json::pretty(json::encode(pack)));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->curseforge_files, 4u);
  EXPECT_EQ(again->files[0].curseforge, pack.files[0].curseforge);
}

const std::string census_body =
    R"("blockstates": 1, "item_models": 2, "recipes": 3, "loot_tables": 4, "tags": 5, "worldgen": 6,
       "structures": 7, "languages": 8, "textures": 9, "classes": 11, "mixin_configs": 12)";

std::string record_with(const std::string& info, const std::string& extra = "") {
  return R"({"key": "k", "name": "K", "version": "1", "path": "mods/k.jar", "class": "content", "tier": "data",
             "confidence": "name", "source": "modrinth", "license": "MIT", "client": "", "server": "",
             "depends": [], "layer": 3)" +
         extra + (info.empty() ? "" : R"(, "info": )" + info) + "}";
}

std::string info_with(const std::string& census, const std::string& license = R"("")") {
  return R"({"mod_id": "k", "name": "K", "version": "1", "license": )" + license +
         R"(, "depends": ["a"], "census": {)" + census + "}}";
}

TEST(InventoryRecords, ReadRecordsWithTheirJarFacts) {
  auto empty = parse_inventory(" [] \n");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());

  auto records =
      parse_inventory("[" +
                      record_with(info_with(
                          census_body + R"(, "sounds": 10, "data_files": 18446744073709551615, "skip": {"a": [1]})")) +
                      ", " + record_with("null", R"(, "jar": null, "categories": ["x"], "missing": ["m"])") + ", " +
                      record_with("") + "]");
  ASSERT_TRUE(records) << records.error();
  ASSERT_EQ(records->size(), 3u);
  const auto& first = (*records)[0];
  ASSERT_TRUE(first.info);
  EXPECT_EQ(first.info->census.sounds, 10u);
  EXPECT_EQ(first.info->census.data_files, 18446744073709551615u);
  EXPECT_FALSE(first.info->census.pack_mcmeta);
  EXPECT_EQ(first.layer, 3u);
  EXPECT_FALSE((*records)[1].info || (*records)[1].jar);
  EXPECT_EQ((*records)[1].categories, std::vector<std::string>{"x"});
  EXPECT_TRUE((*records)[2].categories.empty() && (*records)[2].missing.empty());

  // The positional form: fifteen values are enough, the jar and the facts may follow.
  auto positional = parse_inventory(
      R"([["k", "K", "1", "p", "c", "t", "n", "s", "l", "", "", [], [], [], 0],
          ["k", "K", "1", "p", "c", "t", "n", "s", "l", "", "", [], [], [], 0, "jars/k.jar", null]])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ((*positional)[1].jar, std::filesystem::path("jars/k.jar"));
}

TEST(InventoryRecords, OneBadValueFailsTheWholeFile) {
  const std::string sounds = R"(, "sounds": 1)";
  expect_refused(
      parse_inventory,
      {
          {R"([{"key": "k"}])", "missing field `name`"},
          {"[" + replaced(record_with(""), R"("layer": 3)", R"("layer": 3.0)") + "]", "invalid type"},
          {"[" + record_with("", R"(, "categories": null)") + "]", "expected a sequence"},
          {"[" + replaced(record_with(""), R"("depends": [])", R"("depends": [1])") + "]", "expected a string"},
          {"[" + record_with("", R"(, "path": "again")") + "]", "duplicate field `path`"},
          {"[" + record_with(info_with(census_body)) + "]", "missing field `sounds`"},
          {"[" + record_with(info_with(census_body + sounds, "null")) + "]", "expected a string"},
          {"[" + record_with(info_with(census_body + sounds + R"(, "pack_mcmeta": 1)")) + "]", "expected a boolean"},
          {"[" + record_with(info_with(census_body + sounds + R"(, "pack_mcmeta": "true")")) + "]",
           "expected a boolean"},
          {"[" + record_with(info_with(replaced(census_body, R"("classes": 11)", R"("classes": 2.0)") + sounds)) + "]",
           "invalid type"},
          {"[" + record_with(info_with(R"("blockstates": -1)")) + "]", "invalid value"},
          {"[" + record_with(info_with(R"("blockstates": 2.0)")) + "]", "invalid type"},
          {R"([["k", "K", "1", "p", "c", "t", "n", "s", "l", "", "", [], [], []]])", "expected 17 elements"},
          {"{}", "expected a sequence"},
      });
  // Without depends or without layer the record is refused.
  auto without_depends = parse_inventory("[" + replaced(record_with(""), R"("depends": [], )", "") + "]");
  ASSERT_FALSE(without_depends);
  EXPECT_NE(without_depends.error().find("missing field `depends`"), std::string::npos);
  auto without_layer = parse_inventory("[" + replaced(record_with(""), R"(, "layer": 3)", "") + "]");
  ASSERT_FALSE(without_layer);
  EXPECT_NE(without_layer.error().find("missing field `layer`"), std::string::npos);
}

TEST(CoverageRows, ReadWithDefaultsAndBothStatusForms) {
  auto rows = parse_coverage(R"([
    {"key": "a", "name": "A", "class": "content", "tier": "data", "license": "MIT", "license_kind": "permissive",
     "status": {"partial": null}, "reason": "r", "verdict": {"x": 1}},
    ["b", "B", "library", "none", "", "unknown", "not-needed", "r"],
    ["c", "C", "content", "data", "", "unknown", "not-yet", "r", "plain", 2, true]
  ]
  )");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].status, CoverageStatus::partial);
  EXPECT_EQ((*rows)[0].plain, "");
  EXPECT_EQ((*rows)[0].waiting, 0u);
  EXPECT_FALSE((*rows)[0].old_layout);
  EXPECT_EQ((*rows)[1].status, CoverageStatus::not_needed);
  EXPECT_EQ((*rows)[2].waiting, 2u);
  EXPECT_TRUE((*rows)[2].old_layout);
}

TEST(CoverageRows, Refused) {
  auto row = [](const std::string& tail) {
    return R"([{"key": "a", "name": "A", "class": "c", "tier": "t", "license": "", "license_kind": "",
               "reason": "r", )" +
           tail + "}]";
  };
  expect_refused(parse_coverage,
                 {
                     {row(R"("status": "Ported")"),
                      "unknown variant `Ported`, expected one of `ported`, `partial`, `not-yet`, `not-needed`"},
                     {row(R"("status": {"partial": 1})"), "expected one of"},
                     {row(R"("status": "ported", "plain": null)"), "expected a string"},
                     {row(R"("status": "ported", "waiting": -1)"), "invalid value"},
                     {row(R"("status": "ported", "waiting": 1.5)"), "invalid type"},
                     {row(R"("status": "ported", "key": "b")"), "duplicate field `key`"},
                     {row(R"("plain": "")"), "missing field `status`"},
                     {R"([["a", "A", "c", "t", "", "", "ported"]])", "invalid length 7, expected 11 elements"},
                     {row(R"("status": "ported")") + " x", "trailing characters"},
                 });
  EXPECT_TRUE(parse_coverage(row(R"("status": "ported")") + "\n"));
}

TEST(StagingReport, ReadsStatesAndKeepsTheLaterOfTwoNames) {
  auto report = parse_staging_report(R"({"files": {
      "b.zip": {"state": "missing", "detail": "first"},
      "a.zip": {"state": {"conflict": null}, "detail": "kept", "note": 1},
      "b.zip": {"state": "failed", "detail": "second"}}, "other": []})");
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->files.size(), 2u);
  EXPECT_EQ(report->files.begin()->first, "a.zip");
  EXPECT_EQ(report->files.at("a.zip").state, StagingState::conflict);
  EXPECT_EQ(report->files.at("b.zip").detail, "second");

  expect_refused(
      parse_staging_report,
      {
          {R"({})", "missing field `files`"},
          {R"({"files": {"a": {"state": "Missing", "detail": ""}}})", "unknown variant `Missing`"},
          {R"({"files": {"a": {"state": "gone", "detail": ""}}})", "unknown variant `gone`"},
          {R"({"files": {"a": {"state": "missing", "detail": null}}})", "expected a string"},
          {R"({"files": {"a": {"state": "missing"}}})", "missing field `detail`"},
          {R"({"files": {"a": {"state": "missing", "state": "failed", "detail": ""}}})", "duplicate field `state`"},
          {R"({"files": {}, "files": {}})", "duplicate field `files`"},
      });
}

TEST(StagingReport, WritesStateThenDetailAndAnEmptyMap) {
  EXPECT_EQ(staging_report_json({}), "{\n  \"files\": {}\n}");
  Report report;
  report.files["b.zip"] = {StagingState::unsupported, "no"};
  report.files["a.zip"] = {StagingState::available, "already staged"};
  EXPECT_EQ(
      staging_report_json(report),
      "{\n  \"files\": {\n    \"a.zip\": {\n      \"state\": \"available\",\n      \"detail\": \"already staged\"\n"
      "    },\n    \"b.zip\": {\n      \"state\": \"unsupported\",\n      \"detail\": \"no\"\n    }\n  }\n}");
  auto back = parse_staging_report(staging_report_json(report));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->files.at("b.zip").state, StagingState::unsupported);
}

TEST(StagingReport, TheIntakeRecordReadsAsEmptyWhenItCannot) {
  test::TempDir dir;
  EXPECT_TRUE(read_resourcepacks_record(dir.path()).empty());
  test::write_file(dir.path() / "resourcepacks.json", R"({"files": {"a.zip": {"state": "bad", "detail": ""}}})");
  EXPECT_TRUE(read_resourcepacks_record(dir.path()).empty());
  test::write_file(dir.path() / "resourcepacks.json", R"({"files": {"a.zip": {"state": "missing", "detail": "d"}}})");
  auto files = read_resourcepacks_record(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.at("a.zip").state, StagingState::missing);
}

TEST(PackPaths, OnlyRelativePathsOfSafeSegmentsPass) {
  EXPECT_EQ(checked_relative_path("mods/a.jar"), std::filesystem::path("mods/a.jar"));
  EXPECT_EQ(checked_relative_path("resourcepacks/x y.zip"), std::filesystem::path("resourcepacks/x y.zip"));
  for (const char* bad :
       {"", "/etc/passwd", "../x", "mods/../../x", "mods\\a.jar", "mods//a.jar", "mods/", "./a", "C:/x", "mods/a\x01"})
    EXPECT_FALSE(checked_relative_path(bad)) << bad;
}

}  // namespace
}  // namespace corvane::port_pack
