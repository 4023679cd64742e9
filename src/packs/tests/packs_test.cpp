// Reading an instance's packs, adding and removing them, and the game's pack choices.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "packs/archive.hpp"
#include "packs/game_shader_api.hpp"
#include "packs/packs.hpp"
#include "packs/shader_api.hpp"
#include "packs/tests/pack_fixture.hpp"

namespace corvane::packs {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::packs::cshader;
using test::packs::make_zip;
using test::packs::mcmeta;
using test::packs::resource_zip;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Packs : public test::HomeTest {
 protected:
  test::TempDir trash;
  test::ScopedEnv trash_env{"CORVANE_LAUNCHER_TRASH", trash.path().string()};
  fs::path game() const { return home.game_home(); }
  fs::path resources() const { return game() / "resourcepacks"; }
  fs::path shaders() const { return game() / "shaderpacks"; }
  std::vector<std::string> files(PackKind kind) const {
    std::vector<std::string> out;
    for (const auto& pack : list_packs(game(), kind)) out.push_back(pack.file_name);
    return out;
  }
};

TEST(OptionLines, ValuesAndResourcePackChoices) {
  struct Case {
    std::string text;
    std::optional<std::string> value;
    std::vector<std::string> choices;
  };
  const std::vector<Case> cases{
      {"resourcePacks:[\"vanilla\",\"file/x.zip\"]\r\nlang:en\r\n",
       "[\"vanilla\",\"file/x.zip\"]",
       {"vanilla", "file/x.zip"}},
      {"resourcePacks:[\"a\"]  \n", "[\"a\"]  ", {"a"}},
      {"resourcePacks:\n", "", {}},
      {"resourcePacks:[\"a\"]x\n", "[\"a\"]x", {}},
      {"resourcePacks:[1]\n", "[1]", {}},
      {"resourcePacks\nresourcePacks:[\"b\"]\nresourcePacks:[\"c\"]", "[\"b\"]", {"b"}},
      {"xresourcePacks:[\"a\"]\n", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(option_value(c.text, "resourcePacks"), c.value) << c.text;
    EXPECT_EQ(resource_pack_choices(c.text), c.choices) << c.text;
  }
}

TEST(PackDescription, FlattensComponentsAndDropsFormatting) {
  struct Case {
    std::string json;
    std::string text;
  };
  const std::vector<Case> cases{
      {R"(["", {"text": "§6Gold\nline", "extra": [" two "]}])", "Gold line two"},
      {R"({"translate": "pack.name"})", "pack.name"},
      {R"({"text": "a", "translate": "b"})", "a"},
      {"42", ""},
      {"null", ""},
      {R"("§é§xkept §")", "kept"},
      {R"("  \u00a0spaced\u3000 ")", "spaced"},
  };
  for (const auto& c : cases) EXPECT_EQ(pack_description(nlohmann::json::parse(c.json)), c.text) << c.json;
}

TEST(OutsideJson, NestsAtMost128Levels) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_outside_json<nlohmann::json>(nested(128)));
  EXPECT_FALSE(parse_outside_json<nlohmann::json>(nested(129)));
  EXPECT_FALSE(parse_outside_json<nlohmann::json>(nested(100000)));
  EXPECT_TRUE(parse_outside_json<nlohmann::json>("{} \n\t"));
  EXPECT_FALSE(parse_outside_json<nlohmann::json>("{} x"));
}

TEST(QuoteArg, QuotesWhatAShellWouldRead) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "''"},
      {"https://example.org/a=b@c:1", "https://example.org/a=b@c:1"},
      {"two words", "'two words'"},
      {"C:\\Games", "'C:\\Games'"},
      {"a+b", "'a+b'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"it's", "'it'\\''s'"},
  };
  for (const auto& [word, quoted] : cases) {
    std::vector<std::string> out;
    game_shader_api::quote_arg(word, out);
    EXPECT_THAT(out, ElementsAre(quoted));
  }
  EXPECT_EQ(game_shader_api::join_quoted_args("/bin/java", std::vector<std::string>{"-jar", "a b.jar"}),
            "/bin/java -jar 'a b.jar'");
}

TEST(ShaderManifest, ArchiveManifestLimitsAndChecks) {
  test::TempDir dir;
  auto manifest_of = [&](const test::packs::Entries& entries) {
    make_zip(dir.path() / "p.cshader", entries);
    auto archive = Archive::open(dir.path() / "p.cshader");
    EXPECT_TRUE(archive);
    return read_shader_manifest(*archive);
  };
  const std::string head = "id = \"aurora\"\n#";
  const std::string exact = head + std::string(shader_api::manifest_limit - head.size(), 'x');
  auto ok = manifest_of({{"corvane-shaders.toml", exact}});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->id, "aurora");
  EXPECT_EQ(manifest_of({{"corvane-shaders.toml", exact + "x"}}).error(), "shader manifest is too large");
  EXPECT_EQ(manifest_of({{"corvane-shaders.toml", "id = \"a\xff\""}}).error(), "stream did not contain valid UTF-8");
  EXPECT_FALSE(manifest_of({{"pack/corvane-shaders.toml", "id = \"a\""}}));
  EXPECT_EQ(manifest_of({{"corvane-shaders.toml", "id = \"Bad-Id\""}}).error(), "id Bad-Id is not [a-z0-9_]{1,64}");
  EXPECT_THAT(manifest_of({{"corvane-shaders.toml", "id = "}}).error(), HasSubstr("corvane-shaders.toml: "));
}

TEST_F(Packs, ReadPackEntryFromFolderOrZip) {
  write_file(resources() / "Folder" / "pack.mcmeta", mcmeta("\"x\""));
  make_zip(resources() / "z.zip", {{"pack.mcmeta", mcmeta("\"x\"")}, {"sub/pack.png", "p"}});
  EXPECT_EQ(read_pack_entry(resources() / "Folder", "pack.mcmeta"),
            read_pack_entry(resources() / "z.zip", "pack.mcmeta"));
  EXPECT_FALSE(read_pack_entry(resources() / "z.zip", "pack.png"));
  EXPECT_FALSE(read_pack_entry(resources() / "missing.zip", "pack.mcmeta"));
  // An entry larger than the read limit gives its first 4 MiB.
  make_zip(resources() / "big.zip", {{"pack.mcmeta", std::string(read_limit + 10, ' ')}});
  EXPECT_EQ(read_pack_entry(resources() / "big.zip", "pack.mcmeta")->size(), read_limit);
  write_file(resources() / "BigFolder" / "pack.mcmeta", std::string(read_limit + 10, ' '));
  EXPECT_EQ(read_pack_entry(resources() / "BigFolder", "pack.mcmeta")->size(), read_limit);
  EXPECT_FALSE(read_pack_entry(resources() / "BigFolder", "../z.zip"));
}

TEST_F(Packs, ResourcePackListKeepsOnlyPacksSortedByTitle) {
  resource_zip(resources() / "beta.zip");
  resource_zip(resources() / "Alpha.zip");
  resource_zip(resources() / "alpha.ZIP");
  resource_zip(resources() / "any.ext");  // any ZIP with a pack.mcmeta is a resource pack
  resource_zip(resources() / ".hidden.zip");
  make_zip(resources() / "nometa.zip", {{"assets/x", "x"}});
  make_zip(resources() / "badjson.zip", {{"pack.mcmeta", "{"}});
  write_file(resources() / "notzip.zip", "plain");
  write_file(resources() / "folder" / "pack.mcmeta", mcmeta(R"({"text": "From a folder"})"));
  write_file(resources() / std::string("bad\xff.zip"), read_file(resources() / "beta.zip"));
  EXPECT_THAT(files(PackKind::resource), ElementsAre("Alpha.zip", "alpha.ZIP", "any.ext", "beta.zip", "folder"));
  auto folder = find_pack(game(), PackKind::resource, "folder");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->description, "From a folder");
  EXPECT_EQ(find_pack(game(), PackKind::resource, "ANY.EXT")->file_name, "any.ext");
  EXPECT_EQ(find_pack(game(), PackKind::resource, "nope").error(), "No pack nope in " + resources().string());
}

TEST_F(Packs, FindPackPrefersAnExactFileName) {
  write_file(resources() / "x" / "pack.mcmeta", mcmeta("\"\""));
  cshader(shaders() / "b.cshader", "bee", "name = \"ALPHA\"\n");
  cshader(shaders() / "ALPHA", "unused");  // a file, not a folder: no .cshader extension, no shaders/ folder
  write_file(shaders() / "ALPHA.zip", "not read");
  cshader(shaders() / "c.cshader", "cee", "name = \"ALPHA.zip\"\n");
  EXPECT_EQ(find_pack(game(), PackKind::shader, "ALPHA.zip")->file_name, "ALPHA.zip");
  EXPECT_EQ(find_pack(game(), PackKind::shader, "alpha")->file_name, "b.cshader");
}

TEST_F(Packs, ShaderPackListKindsNotesAndOneFilePerId) {
  cshader(shaders() / "aurora-1.3.cshader", "aurora", "name = \"Aurora\"\napi = \"v2\"\n");
  cshader(shaders() / "aurora-1.4.cshader", "aurora", "name = \"Aurora\"\n");
  cshader(shaders() / "UP.CSHADER", "up");
  cshader(shaders() / "up2.CSHADER", "up");
  make_zip(shaders() / "plain.zip", {{"readme.txt", "x"}});
  write_file(shaders() / "legacy" / "shaders" / "a.fsh", "");
  write_file(shaders() / "empty" / "x.txt", "");
  write_file(shaders() / "broken.cshader", "not a zip");
  EXPECT_THAT(files(PackKind::shader),
              ElementsAre("aurora-1.3.cshader", "broken.cshader", "legacy", "plain.zip", "UP.CSHADER", "up2.CSHADER"));
  auto aurora = find_pack(game(), PackKind::shader, "aurora");
  ASSERT_TRUE(aurora);
  EXPECT_EQ(aurora->description, "Corvane shader pack");
  EXPECT_FALSE(aurora->api_note);  // no build has told what it serves
  EXPECT_EQ(find_pack(game(), PackKind::shader, "legacy")->description, "shaders/ format");

  auto previous = game_shader_api::cache_store(std::vector<std::string>{"v3", "v4"});
  EXPECT_EQ(find_pack(game(), PackKind::shader, "aurora")->api_note,
            "Made for shader API v2: this Corvane serves v3, v4.");
  game_shader_api::cache_store(std::vector<std::string>{"v2"});
  EXPECT_FALSE(find_pack(game(), PackKind::shader, "aurora")->api_note);
  game_shader_api::cache_store(previous);
}

TEST_F(Packs, ChosenShaderPackFollowsItsReference) {
  cshader(shaders() / "aurora-1.4.cshader", "aurora");
  write_file(shaders() / "kept", "");
  cshader(game() / "outside.cshader", "outside");
  struct Case {
    std::string pick;
    std::vector<std::string> chosen;
  };
  const std::vector<Case> cases{
      {"", {}},
      {"aurora-1.4.cshader", {"corvane:aurora"}},
      {"aurora-1.3.cshader", {"corvane:aurora"}},  // an older file of the same pack, gone
      {"aurora-.cshader", {"aurora-.cshader"}},
      {"kept", {"kept"}},
      {"../outside.cshader", {"../outside.cshader"}},  // one component only: never read through
      {"corvane:other", {"corvane:other"}},
  };
  for (const auto& c : cases) {
    write_file(game() / "corvane-graphics.txt", "pickedShaderPack:" + c.pick + "\npickedShaderPack:kept\n");
    EXPECT_EQ(chosen_packs(game(), PackKind::shader), c.chosen) << c.pick;
  }
}

TEST_F(Packs, PackFileKinds) {
  test::TempDir dir;
  const auto d = dir.path();
  make_zip(d / "Pack.ZIP", {{"pack.mcmeta", "{}"}, {"shaders/x", ""}});
  make_zip(d / "Shaders.CSHADER", {{"x", ""}});
  make_zip(d / "sh.zip", {{"shaders/a.fsh", ""}});
  make_zip(d / "sub.zip", {{"inner/pack.mcmeta", "{}"}});
  write_file(d / "x.rar", "");
  write_file(d / "noext", "");
  write_file(d / "not.cshader", "plain");
  EXPECT_EQ(pack_file_kind(d / "Pack.ZIP"), PackKind::resource);
  EXPECT_EQ(pack_file_kind(d / "Shaders.CSHADER"), PackKind::shader);
  EXPECT_EQ(pack_file_kind(d / "sh.zip"), PackKind::shader);
  EXPECT_EQ(pack_file_kind(d / "sub.zip").error(),
            "sub.zip has neither a pack.mcmeta (a resource pack) nor a shaders folder (a shader pack).");
  EXPECT_EQ(pack_file_kind(d / "x.rar").error(), "x.rar is not a pack: packs are .zip or .cshader files.");
  EXPECT_EQ(pack_file_kind(d / "noext").error(), "noext is not a pack: packs are .zip or .cshader files.");
  EXPECT_THAT(pack_file_kind(d / "not.cshader").error(), HasSubstr((d / "not.cshader").string() + ": "));
  EXPECT_THAT(pack_file_kind(d / "gone.zip").error(), HasSubstr("No such file"));
}

TEST_F(Packs, AddTakesFreeNamesAndLeavesNothingOnFailure) {
  test::TempDir dir;
  auto source = resource_zip(dir.path() / "x.zip");
  for (const char* expected : {"x.zip", "x (2).zip", "x (3).zip"}) {
    auto added = add_to_instance(game(), source);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->file_name, expected);
    EXPECT_FALSE(added->in_use);
    EXPECT_EQ(read_file(added->path), read_file(source));
  }
  // A name taken by a folder or a dangling link is never written through.
  fs::create_symlink(dir.path() / "elsewhere", resources() / "y.zip");
  auto y = add_to_instance(game(), resource_zip(dir.path() / "y.zip"));
  ASSERT_TRUE(y);
  EXPECT_EQ(y->file_name, "y (2).zip");
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));

  make_zip(dir.path() / "bad.zip", {{"pack.mcmeta", "not json"}});
  resource_zip(dir.path() / ".hidden.zip");
  for (const char* name : {"bad.zip", ".hidden.zip"}) {
    auto refused = add_to_instance(game(), dir.path() / name);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (resources() / name).string() + " is not a pack the game reads");
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(resources())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"x.zip", "x (2).zip", "x (3).zip", "y.zip", "y (2).zip"}));
}

TEST_F(Packs, ResourcePackSwitchRules) {
  struct Case {
    std::string before;
    std::string pack;
    bool on;
    std::string after;
  };
  const std::vector<Case> cases{
      {"", "x.zip", true, "resourcePacks:[\"vanilla\",\"file/x.zip\"]\n"},
      {"resourcePacks:[\"vanilla\",\"file/x.zip\"]\n", "x.zip", true, "resourcePacks:[\"vanilla\",\"file/x.zip\"]\n"},
      {"resourcePacks:[\"vanilla\",\"file/x.zip\"]\n", "x.zip", false, "resourcePacks:[\"vanilla\"]\n"},
      {"resourcePacks:[\"file/x.zip\",\"file/y.zip\"]\n", "x.zip", false, "resourcePacks:[\"file/y.zip\"]\n"},
      {"resourcePacks:[\"vanilla\",\"file/y.zip\",\"mod:a\",\"file/z.zip\"]\n", "y.zip", true,
       "resourcePacks:[\"vanilla\",\"mod:a\",\"file/z.zip\",\"file/y.zip\"]\n"},
      {"a:1\r\nresourcePacks:[\"file/x.zip\"]\r\nincompatibleResourcePacks:[\"file/x.zip\",\"b\"]\r\n"
       "resourcePacks:[\"kept\"]\r\nz:\xc3\xa9",
       "x.zip", false,
       "a:1\nresourcePacks:[\"vanilla\"]\nincompatibleResourcePacks:[\"b\"]\nresourcePacks:[\"kept\"]\nz:\xc3\xa9\n"},
      {"incompatibleResourcePacks:[\"file/x.zip\"]\n", "x.zip", true,
       "incompatibleResourcePacks:[\"file/x.zip\"]\nresourcePacks:[\"vanilla\",\"file/x.zip\"]\n"},
  };
  for (const auto& c : cases) {
    fs::remove(game() / "options.txt");
    if (!c.before.empty()) write_file(game() / "options.txt", c.before);
    InstancePack pack{.file_name = c.pack, .path = resources() / c.pack, .kind = PackKind::resource};
    auto set = set_pack_options(game(), pack, c.on);
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(read_file(game() / "options.txt"), c.after) << c.before;
  }
}

TEST_F(Packs, OptionFileLimitsAndEncoding) {
  const auto file = game() / "options.txt";
  const std::string line = "resourcePacks:[]\n";
  write_file(file, line + std::string(read_limit - line.size(), 'x'));
  ASSERT_TRUE(write_option(file, "resourcePacks", "[\"vanilla\"]"));
  const std::string too_large = std::string(read_limit + 1, 'x');
  write_file(file, too_large);
  EXPECT_EQ(write_option(file, "k", "v").error(), file.string() + ": file too large");
  EXPECT_EQ(read_file(file), too_large);
  write_file(file, "k:\xff\n");
  EXPECT_THAT(write_option(file, "k", "v").error(), HasSubstr(file.string() + ": "));
  EXPECT_EQ(read_file(file), "k:\xff\n");
}

TEST_F(Packs, OptionFilesAreNotWrittenWhileTheGameRuns) {
  write_file(game() / "options.txt", "resourcePacks:[\"vanilla\"]\n");
  auto env = home.environment();
  env["CORVANE_TEST_HELPER"] = "hold";
  env["HELPER_ROOT"] = home.launcher_home().string();
  env["HELPER_FOLDER"] = game().string();
  {
    test::BackgroundProcess running(test::lease_helper_path(), {}, env);
    ASSERT_TRUE(running.wait_for_line("ready"));
    auto refused = write_option(game() / "options.txt", "resourcePacks", "[]");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The game is running from " + game().string() + ": close it before changing its packs.");
    EXPECT_EQ(read_file(game() / "options.txt"), "resourcePacks:[\"vanilla\"]\n");
  }
  EXPECT_TRUE(write_option(game() / "options.txt", "resourcePacks", "[]"));
}

TEST_F(Packs, ShaderPackSwitchCarriesOlderOptions) {
  cshader(shaders() / "aurora-1.4.cshader", "aurora");
  write_file(shaders() / "aurora-1.3.cshader.txt", "older options");
  write_file(game() / "corvane-graphics.txt", "fov:70\npickedShaderPack:aurora-1.3.cshader\n");
  auto pack = find_pack(game(), PackKind::shader, "aurora-1.4.cshader");
  ASSERT_TRUE(pack);
  EXPECT_TRUE(pack->in_use);  // the older file's pick resolves to this pack
  ASSERT_TRUE(set_pack_options(game(), *pack, true));
  EXPECT_EQ(read_file(game() / "corvane-graphics.txt"), "fov:70\npickedShaderPack:corvane:aurora\n");
  EXPECT_EQ(read_file(shaders() / ".corvane-options" / "aurora.txt"), "older options");
  EXPECT_TRUE(fs::exists(shaders() / "aurora-1.3.cshader.txt"));

  // An existing options file is never replaced; off clears whatever was chosen.
  write_file(shaders() / "aurora-1.4.cshader.txt", "newer");
  write_file(shaders() / "folder" / "shaders" / "x", "");
  auto folder = find_pack(game(), PackKind::shader, "folder");
  ASSERT_TRUE(folder);
  ASSERT_TRUE(set_pack_options(game(), *folder, false));
  EXPECT_EQ(read_file(game() / "corvane-graphics.txt"), "fov:70\npickedShaderPack:\n");
  EXPECT_EQ(read_file(shaders() / ".corvane-options" / "aurora.txt"), "older options");
}

TEST_F(Packs, RemoveTakesAChosenPackOutFirst) {
  resource_zip(resources() / "x.zip");
  write_file(game() / "options.txt", "resourcePacks:[\"vanilla\",\"file/x.zip\"]\n");
  auto pack = find_pack(game(), PackKind::resource, "x.zip");
  ASSERT_TRUE(pack);
  ASSERT_TRUE(pack->in_use);
  ASSERT_TRUE(remove_pack(game(), *pack));
  EXPECT_EQ(read_file(game() / "options.txt"), "resourcePacks:[\"vanilla\"]\n");
  EXPECT_FALSE(fs::exists(resources() / "x.zip"));
  EXPECT_TRUE(fs::exists(trash.path() / "x.zip"));

  resource_zip(resources() / "y.zip");
  write_file(game() / "options.txt", "resourcePacks:[\"file/y.zip\"]\n" + std::string(read_limit, 'x'));
  auto y = find_pack(game(), PackKind::resource, "y.zip");
  ASSERT_TRUE(y);
  y->in_use = true;  // as the list showed it before options.txt grew
  auto refused = remove_pack(game(), *y);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (game() / "options.txt").string() + ": file too large");
  EXPECT_TRUE(fs::exists(resources() / "y.zip"));
}

}  // namespace
}  // namespace corvane::packs
