#include "instances/record.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "corvane/test/temp_home.hpp"

namespace corvane::instances {
namespace {

using ::testing::HasSubstr;

std::string in_store(std::string_view record) { return fmt::format(R"({{"instances": {{"a": {}}}}})", record); }

// The one record "a" of a store text.
Meta record_of(std::string_view record) {
  auto store = parse_store(in_store(record));
  EXPECT_TRUE(store.has_value()) << (store ? "" : store.error());
  if (!store || !store->instances.contains("a")) return Meta{};
  return store->instances.at("a");
}

// The record "a" as the writer writes it, compact.
std::string written(const Meta& meta) {
  Store store;
  store.instances["a"] = meta;
  return json::OrderedJson::parse(serialize_store(store))["instances"]["a"].dump();
}

struct ReadCase {
  const char* label;
  const char* record;
  bool reads;
  std::function<void(const Meta&)> check = [](const Meta&) {};
};

TEST(InstanceRecord, ReadingRules) {
  const ReadCase cases[] = {
      {"empty record is the default", "{}", true,
       [](const Meta& m) {
         EXPECT_FALSE(m.name || m.icon || m.group || m.version || m.channel || m.native_profile || m.java);
         EXPECT_EQ(m.played_secs, 0u);
         EXPECT_TRUE(m.launch.is_default());
       }},
      {"null name is no name", R"({"name": null})", true, [](const Meta& m) { EXPECT_FALSE(m.name); }},
      {"channel in other case is none", R"({"channel": "Stable"})", true, [](const Meta& m) { EXPECT_FALSE(m.channel); }},
      {"unknown channel is none", R"({"channel": "weekly"})", true, [](const Meta& m) { EXPECT_FALSE(m.channel); }},
      {"number channel is none", R"({"channel": 5})", true, [](const Meta& m) { EXPECT_FALSE(m.channel); }},
      {"channel object with null", R"({"channel": {"nightly": null}})", true,
       [](const Meta& m) { EXPECT_EQ(m.channel, Channel::nightly); }},
      {"channel object with a value is none", R"({"channel": {"stable": 1}})", true,
       [](const Meta& m) { EXPECT_FALSE(m.channel); }},
      {"profile in other case is none", R"({"native_profile": "Optimized"})", true,
       [](const Meta& m) { EXPECT_FALSE(m.native_profile); }},
      {"profile text", R"({"native_profile": "optimized"})", true,
       [](const Meta& m) { EXPECT_EQ(m.native_profile, Profile::optimized); }},
      {"profile object with null", R"({"native_profile": {"optimized": null}})", true,
       [](const Meta& m) { EXPECT_EQ(m.native_profile, Profile::optimized); }},
      {"icon object", R"({"icon": {"texture": "grass_block"}})", true,
       [](const Meta& m) { EXPECT_EQ(m.icon, (Icon{Icon::Variant::texture, "grass_block"})); }},
      {"colour icon", R"({"icon": {"colour": "#3fa7d6"}})", true,
       [](const Meta& m) { EXPECT_EQ(m.icon, (Icon{Icon::Variant::colour, "#3fa7d6"})); }},
      {"bare text icon", R"({"icon": "texture"})", false},
      {"icon spelled color", R"({"icon": {"color": "#fff"}})", false},
      {"icon value not text", R"({"icon": {"texture": 5}})", false},
      {"icon with two members", R"({"icon": {"texture": "a", "colour": "b"}})", false},
      {"played_secs null", R"({"played_secs": null})", false},
      {"played_secs negative", R"({"played_secs": -1})", false},
      {"played_secs fraction", R"({"played_secs": 1.5})", false},
      {"played_secs largest", R"({"played_secs": 18446744073709551615})", true,
       [](const Meta& m) { EXPECT_EQ(m.played_secs, 18446744073709551615u); }},
      {"last_played null", R"({"last_played": null})", true, [](const Meta& m) { EXPECT_FALSE(m.last_played); }},
      {"launch null", R"({"launch": null})", false},
      {"switch null", R"({"launch": {"gamemode": null}})", false},
      {"switch as text", R"({"launch": {"mangohud": "true"}})", false},
      {"command null", R"({"launch": {"pre_launch": null}})", false},
      {"env value a number", R"({"launch": {"env": {"A": 1}}})", false},
      {"env name twice keeps the later", R"({"launch": {"env": {"JAVA_HOME": "a", "JAVA_HOME": "b"}}})", true,
       [](const Meta& m) { EXPECT_EQ(m.launch.env.at("JAVA_HOME"), "b"); }},
      {"java null is the Corvane client", R"({"java": null})", true, [](const Meta& m) { EXPECT_FALSE(m.java); }},
      {"java without minecraft", R"({"java": {"memory_mb": 1}})", false},
      {"jvm_args null", R"({"java": {"minecraft": "1.21", "jvm_args": null}})", false},
      {"memory_mb largest", R"({"java": {"minecraft": "1", "memory_mb": 4294967295}})", true,
       [](const Meta& m) { EXPECT_EQ(m.java->memory_mb, 4294967295u); }},
      {"memory_mb beyond 32 bits", R"({"java": {"minecraft": "1", "memory_mb": 4294967296}})", false},
      {"memory_mb fraction", R"({"java": {"minecraft": "1", "memory_mb": 4096.5}})", false},
      {"window pair", R"({"java": {"minecraft": "1", "window": [1280, 720]}})", true,
       [](const Meta& m) { EXPECT_EQ(m.java->window, (WindowSize{1280, 720})); }},
      {"window of one", R"({"java": {"minecraft": "1", "window": [1280]}})", false},
      {"window of three", R"({"java": {"minecraft": "1", "window": [1280, 720, 1]}})", false},
      {"window negative", R"({"java": {"minecraft": "1", "window": [1280, -1]}})", false},
      {"window as text", R"({"java": {"minecraft": "1", "window": "1280x720"}})", false},
      {"loader kind with a capital", R"({"java": {"minecraft": "1", "loader": {"kind": "NeoForge", "version": "1"}}})",
       false},
      {"loader without version", R"({"java": {"minecraft": "1", "loader": {"kind": "fabric"}}})", false},
      {"loader members in any order, kind as object",
       R"({"java": {"minecraft": "1", "loader": {"version": "0.1", "kind": {"quilt": null}}}})", true,
       [](const Meta& m) { EXPECT_EQ(m.java->loader->kind, LoaderKind::quilt); }},
      {"loader positional", R"({"java": {"minecraft": "1", "loader": ["fabric", "0.16.10"]}})", true,
       [](const Meta& m) {
         EXPECT_EQ(m.java->loader->kind, LoaderKind::fabric);
         EXPECT_EQ(m.java->loader->version, "0.16.10");
       }},
      {"loader positional too long", R"({"java": {"minecraft": "1", "loader": ["fabric", "1", "x"]}})", false},
      {"java_kept read like java", R"({"java_kept": {"minecraft": "1.20"}})", true,
       [](const Meta& m) { EXPECT_EQ(m.java_kept->minecraft, "1.20"); }},
      {"member given twice", R"({"name": "a", "name": "b"})", false},
      {"record positional", R"(["N", null, "G"])", true,
       [](const Meta& m) {
         EXPECT_EQ(m.name, "N");
         EXPECT_EQ(m.group, "G");
       }},
      {"record as a number", "7", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Meta meta = record_of(c.record);
    EXPECT_EQ(!meta.unreadable.has_value(), c.reads) << meta.unreadable.value_or("");
    if (c.reads) {
      c.check(meta);
    } else if (meta.unreadable) {
      EXPECT_THAT(*meta.unreadable, HasSubstr(" at line 1 column "));
    }
  }
}

TEST(InstanceRecord, WritesWhatItReadsWithDefaultsLeftOut) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"played_secs": 0})", "{}"},
      {R"({"channel": "weekly", "native_profile": "Optimized"})", "{}"},
      {R"({"launch": {"gamemode": false, "env": {}}})", "{}"},
      {R"({"launch": {"env": {"B": "1", "A": "2", "a": "3"}}})", R"({"launch":{"env":{"A":"2","B":"1","a":"3"}}})"},
      {R"({"java": {"minecraft": "1.21.4"}})", R"({"java":{"minecraft":"1.21.4"}})"},
      {R"({"java": {"window": [1280, 720], "minecraft": "1"}})", R"({"java":{"minecraft":"1","window":[1280,720]}})"},
      {R"({"java_kept": {"minecraft": "1", "jvm_args": "-Xss1M"}, "played_secs": 5, "name": "N"})",
       R"({"name":"N","played_secs":5,"java_kept":{"minecraft":"1","jvm_args":"-Xss1M"}})"},
      {R"({"icon": {"colour": "#3fa7d6"}, "channel": {"stable": null}})", R"({"icon":{"colour":"#3fa7d6"},"channel":"stable"})"},
      // Members this launcher does not know stay, after the known ones, at every level.
      {R"({"future": {"deep": [1, {"k": null}]}, "name": "x", "launch": {"later": 1, "gamemode": true},
          "java": {"extra": "y", "minecraft": "1", "loader": {"z": 2, "kind": "fabric", "version": "1"}}})",
       R"({"name":"x","launch":{"gamemode":true,"later":1},)"
       R"("java":{"minecraft":"1","loader":{"kind":"fabric","version":"1","z":2},"extra":"y"},)"
       R"("future":{"deep":[1,{"k":null}]}})"},
  };
  for (const auto& [record, expected] : cases) {
    SCOPED_TRACE(record);
    EXPECT_EQ(written(record_of(record)), expected);
  }
}

TEST(InstanceStoreText, ReadsAndWritesTheFileShape) {
  auto store = parse_store(R"({"state": {"a": 1}, "instances": {"b": {}, "a": {"name": "first"}, "a": {"name": "second"}}}
)");
  ASSERT_TRUE(store) << store.error();
  ASSERT_EQ(store->instances.size(), 2u);
  EXPECT_EQ(store->instances.begin()->first, "a");
  EXPECT_EQ(store->instances.at("a").name, "second");
  EXPECT_EQ(serialize_store(*store), R"({
  "instances": {
    "a": {
      "name": "second"
    },
    "b": {}
  },
  "state": {
    "a": 1
  }
})");
  auto empty = parse_store("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->instances.empty());
}

TEST(InstanceStoreText, FailsTheWholeFileOnlyForBrokenJson) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"instances": {}, "instances": {}})", "duplicate field `instances`"},
      {R"({"instances": {"a": {"name": }}})", "expected value"},
      {R"({"instances": {}} x)", "trailing characters"},
      {R"({"instances": 5})", "invalid type"},
      {R"({"instances": {"a": {"name": "x")", "EOF"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto store = parse_store(text);
    ASSERT_FALSE(store);
    EXPECT_THAT(store.error(), HasSubstr(error));
    EXPECT_THAT(store.error(), HasSubstr(" at line "));
  }
}

TEST(InstanceStoreText, MistypedRecordFallsBackAloneAndIsWrittenBackUnchanged) {
  auto store = parse_store(R"({"instances": {
  "a": {"name": "A", "played_secs": "12"},
  "b": {"name": "B", "played_secs": 7}
}})");
  ASSERT_TRUE(store) << store.error();
  const Meta& a = store->instances.at("a");
  ASSERT_TRUE(a.unreadable);
  EXPECT_THAT(*a.unreadable, HasSubstr("line 2"));
  EXPECT_EQ(store->instances.at("b").played_secs, 7u);
  EXPECT_THAT(serialize_store(*store), HasSubstr(R"("a": {"name": "A", "played_secs": "12"},)"));

  // Byte for byte: a member given twice keeps both, numbers keep their spelling.
  const char* kept = R"({"java": {"texture": 1}, "java": {"minecraft": "1"}, "n": 1.50})";
  auto twice = parse_store(in_store(kept));
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_TRUE(twice->instances.at("a").unreadable);
  EXPECT_THAT(serialize_store(*twice), HasSubstr(fmt::format(R"("a": {})", kept)));
  auto again = parse_store(serialize_store(*twice));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->instances.at("a").raw, kept);
}

TEST(InstanceStoreText, NestingBeyondTheLimitFailsOnlyItsRecord) {
  std::string deep_known = in_store(R"({"channel": )" + std::string(130, '[') + std::string(130, ']') + "}");
  // A deep value in a known member: that record falls back and is kept as it was.
  auto kept = parse_store(deep_known);
  ASSERT_TRUE(kept) << kept.error();
  ASSERT_TRUE(kept->instances.at("a").unreadable);
  EXPECT_THAT(*kept->instances.at("a").unreadable, HasSubstr("recursion limit exceeded"));
  EXPECT_EQ(parse_store(serialize_store(*kept))->instances.at("a").raw, kept->instances.at("a").raw);
  // Deep beyond any stack: still read without recursion.
  EXPECT_TRUE(parse_store(in_store(std::string(200000, '[') + std::string(200000, ']'))));
  std::string deep_unknown = in_store(R"({"name": "x", "later": )" + std::string(200, '[') + std::string(200, ']') + "}");
  auto store = parse_store(deep_unknown);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->instances.at("a").name, "x");
}

class InstancesJsonFile : public test::HomeTest {
 protected:
  std::filesystem::path folder() const { return home.launcher_home(); }
  std::filesystem::path file() const { return folder() / "instances.json"; }
};

TEST_F(InstancesJsonFile, ReadsMissingAndRefusesWhatIsNoObject) {
  auto missing = read_instances_json(folder());
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_TRUE(missing->instances.empty());

  for (const char* text : {"", "  \n", "[]", "\xC2\xA0[1]"}) {
    test::write_file(file(), text);
    auto read = read_instances_json(folder());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), file().string() + ": expected a JSON object");
  }

  std::filesystem::remove(file());
  std::filesystem::create_symlink(folder() / "gone.json", file());
  auto dangling = read_instances_json(folder());
  ASSERT_FALSE(dangling);
  EXPECT_THAT(dangling.error(), HasSubstr(file().string() + ": "));
}

TEST_F(InstancesJsonFile, WritesAtomicallyAndLeavesNoTemporaryFile) {
  Store store;
  store.instances["x"].played_secs = 3;
  ASSERT_TRUE(write_instances_json(folder() / "new", store));
  auto read = read_instances_json(folder() / "new");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->instances.at("x").played_secs, 3u);
  for (const auto& entry : std::filesystem::directory_iterator(folder() / "new"))
    EXPECT_EQ(entry.path().filename(), "instances.json");

  // A write that cannot replace the file leaves what was there.
  std::filesystem::create_directories(folder() / "blocked" / "instances.json" / "inside");
  auto failed = write_instances_json(folder() / "blocked", store);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), HasSubstr("instances.json: "));
  EXPECT_TRUE(std::filesystem::is_directory(folder() / "blocked" / "instances.json" / "inside"));
  for (const auto& entry : std::filesystem::directory_iterator(folder() / "blocked"))
    EXPECT_EQ(entry.path().filename(), "instances.json");
}

TEST(InstanceRecordValues, StrictReadersOfSingleValues) {
  EXPECT_EQ(read_icon(R"({"texture": "oak_planks"})"), (Icon{Icon::Variant::texture, "oak_planks"}));
  for (const char* bad : {R"("texture")", R"({"texture": 5})", R"({"texture": "a", "colour": "b"})", R"({"pic": "a"})"})
    EXPECT_FALSE(read_icon(bad)) << bad;
  EXPECT_THAT(read_icon(R"({"pic": "a"})").error(), HasSubstr("`texture` or `colour`"));

  EXPECT_EQ(read_loader(R"(["fabric", "0.16.10"])")->version, "0.16.10");
  EXPECT_EQ(read_loader(R"({"kind": "quilt", "version": "1", "extra": [1]})")->kind, LoaderKind::quilt);
  EXPECT_THAT(read_loader("{}").error(), HasSubstr("missing field `kind`"));
  EXPECT_THAT(read_loader(R"({"kind": "fabric"})").error(), HasSubstr("missing field `version`"));
  EXPECT_THAT(read_loader(R"(["fabric"])").error(), HasSubstr("invalid length 1"));
  EXPECT_THAT(read_loader(R"({"kind": "Fabric", "version": "1"})").error(), HasSubstr("unknown variant `Fabric`"));
  EXPECT_THAT(read_loader(R"({"kind": "fab", "version": "1"})").error(), HasSubstr("unknown variant"));

  EXPECT_EQ(read_window("[1280, 720]"), (WindowSize{1280, 720}));
  for (const char* bad : {"[1280]", "[1, 2, 3]", "[1280, -1]", "[1.5, 2]"}) EXPECT_FALSE(read_window(bad)) << bad;
}

}  // namespace
}  // namespace corvane::instances
