#include "backend/settings_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "corvane/base/clock.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane {
namespace {

using test::read_file;
using test::write_file;

class SettingsFile : public test::HomeTest {
 protected:
  std::filesystem::path file() const { return home.launcher_home() / "settings.json"; }
};

TEST(Settings, DefaultRecordWritesExactlyTheAlwaysKeys) {
  EXPECT_EQ(settings_file::serialize(Settings{}),
            R"({
  "selected": null,
  "following": null,
  "instance_versions_migrated": false,
  "game_architecture": "auto",
  "minecraft_dir": null,
  "server_dir": null,
  "install_new_versions": null,
  "skip_opening": false,
  "appearance": "dark",
  "ping_notice_seen": false,
  "ping_off": false,
  "effects": {
    "glow": true,
    "gradients": true,
    "sheen": true
  },
  "welcomed": false,
  "owner_notice_seen": false,
  "partner_seen_secs": 0,
  "partner_hidden": false,
  "while_playing": "stay",
  "accent": "violet"
})");
}

TEST(Settings, EveryKeySetRoundTripsInTableOrder) {
  Settings s;
  s.selected = "nightly-2026-11-22-f1bb66f";
  s.following = "nightly-2026-11-22-f1bb66f";
  s.instance_versions_migrated = true;
  s.game_architecture = GameArchitecture::arm64;
  s.instance = "Main";
  s.minecraft_dir = "/games/mc";
  s.server_dir = "/games/server";
  s.install_new_versions = false;
  s.prune_old_versions = true;
  s.keep_versions = 4;
  s.skip_opening = true;
  s.desktop_entry = false;
  s.game_args = {"-Xmx4G", "--demo"};
  s.proxy = "socks5://127.0.0.1:1080";
  s.appearance = Appearance::system;
  s.ping_notice_seen = true;
  s.ping_off = true;
  s.effects = {false, true, false};
  s.welcomed = true;
  s.owner_notice_seen = true;
  s.partner_seen_secs = 1700000000;
  s.partner_hidden = true;
  s.while_playing = WhilePlaying::hide;
  s.accent = themes::Accent{200.0f, std::nullopt};
  s.glass = 0.5;
  s.blur = 12;
  s.theme = "nord";
  s.performance = true;
  s.background = "/pictures/sky.png";
  s.language = Language{8};
  s.mods_auto_update = true;
  s.native_mods_allowed_at = 1700000001;
  s.cache_limit_gib = 0;
  s.theme_accents = {{"nord", themes::Accent{212.0f, std::nullopt}}, {"taiga", themes::Accent{}}};
  s.reduce_motion = false;

  std::string text = settings_file::serialize(s);
  std::vector<std::string> keys;
  auto ordered = json::OrderedJson::parse(text);
  for (auto& [key, value] : ordered.items()) keys.push_back(key);
  EXPECT_THAT(keys, testing::ElementsAre("selected", "following", "instance_versions_migrated", "game_architecture",
                                         "instance", "minecraft_dir", "server_dir", "install_new_versions",
                                         "prune_old_versions", "keep_versions", "skip_opening", "desktop_entry",
                                         "game_args", "proxy", "appearance", "ping_notice_seen", "ping_off",
                                         "effects", "welcomed", "owner_notice_seen", "partner_seen_secs",
                                         "partner_hidden", "while_playing", "accent", "glass", "blur", "theme",
                                         "performance", "background", "language", "mods_auto_update",
                                         "native_mods_allowed_at", "cache_limit_gib", "theme_accents",
                                         "reduce_motion"));
  EXPECT_EQ(ordered["language"], "pt-br");
  EXPECT_EQ(ordered["accent"], "200");
  EXPECT_EQ(ordered["theme_accents"]["nord"], "blue");
  EXPECT_EQ(ordered["theme_accents"]["taiga"], "violet");
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(settings_file::parse_settings(text).value(), s);
}

TEST(Settings, ForgivingReadKeepsEveryOtherKey) {
  struct Case {
    const char* name;
    const char* json;
    std::function<void(const Settings&)> check;
  };
  const std::vector<Case> cases = {
      {"appearance as an unknown name", R"({"appearance": "blue", "welcomed": true})",
       [](const Settings& s) {
         EXPECT_EQ(s.appearance, Appearance::dark);
         EXPECT_TRUE(s.welcomed);
       }},
      {"appearance as a one-key object", R"({"appearance": {"system": null}})",
       [](const Settings& s) { EXPECT_EQ(s.appearance, Appearance::system); }},
      {"while_playing wrong", R"({"while_playing": 3, "ping_off": true})",
       [](const Settings& s) {
         EXPECT_EQ(s.while_playing, WhilePlaying::stay);
         EXPECT_TRUE(s.ping_off);
       }},
      {"game_architecture in capitals", R"({"game_architecture": "X64", "skip_opening": true})",
       [](const Settings& s) {
         EXPECT_EQ(s.game_architecture, GameArchitecture::auto_);
         EXPECT_TRUE(s.skip_opening);
       }},
      {"game_architecture as object", R"({"game_architecture": {"arm64": null}})",
       [](const Settings& s) { EXPECT_EQ(s.game_architecture, GameArchitecture::arm64); }},
      {"glass as text", R"({"glass": "0.5", "blur": 3, "theme": "nord"})",
       [](const Settings& s) {
         EXPECT_FALSE(s.glass);
         EXPECT_EQ(s.blur, 3.0);
         EXPECT_EQ(s.theme, "nord");
       }},
      {"effects with a number", R"({"effects": {"glow": false, "sheen": 1}})",
       [](const Settings& s) { EXPECT_EQ(s.effects, (Effects{false, true, true})); }},
      {"effects not an object", R"({"effects": [false, false, false], "welcomed": true})",
       [](const Settings& s) {
         EXPECT_EQ(s.effects, Effects{});
         EXPECT_TRUE(s.welcomed);
       }},
      {"theme_accents drops what is no accent", R"({"theme_accents": {"nord": "#2563EB", "taiga": "mauve", "x": 4}})",
       [](const Settings& s) {
         ASSERT_EQ(s.theme_accents.size(), 1u);
         EXPECT_EQ(themes::format_colour(s.theme_accents.at("nord")), "blue");
       }},
      {"theme_accents not an object", R"({"theme_accents": "nord", "ping_off": true})",
       [](const Settings& s) {
         EXPECT_TRUE(s.theme_accents.empty());
         EXPECT_TRUE(s.ping_off);
       }},
      {"reduce_motion as text", R"({"reduce_motion": "yes", "welcomed": true})",
       [](const Settings& s) {
         EXPECT_FALSE(s.reduce_motion);
         EXPECT_TRUE(s.welcomed);
       }},
      {"reduce_motion null", R"({"reduce_motion": null})", [](const Settings& s) { EXPECT_FALSE(s.reduce_motion); }},
      {"language in capitals is no code", R"({"language": "PT-BR", "welcomed": true})",
       [](const Settings& s) {
         EXPECT_FALSE(s.language);
         EXPECT_TRUE(s.welcomed);
       }},
      {"language by code", R"({"language": "fil"})",
       [](const Settings& s) { EXPECT_EQ(s.language, Language{56}); }},
      // A wrong type in a key the original table does not repair now falls back alone.
      {"keep_versions as text", R"({"keep_versions": "3", "selected": "v1", "welcomed": true})",
       [](const Settings& s) {
         EXPECT_FALSE(s.keep_versions);
         EXPECT_EQ(s.selected, "v1");
         EXPECT_TRUE(s.welcomed);
       }},
      {"negative partner_seen_secs", R"({"partner_seen_secs": -1, "partner_hidden": true})",
       [](const Settings& s) {
         EXPECT_EQ(s.partner_seen_secs, 0u);
         EXPECT_TRUE(s.partner_hidden);
       }},
      {"game_args with a number", R"({"game_args": ["-a", 2], "proxy": "http://p:1"})",
       [](const Settings& s) {
         EXPECT_TRUE(s.game_args.empty());
         EXPECT_EQ(s.proxy, "http://p:1");
       }},
      {"duplicate key: the last counts", R"({"welcomed": true, "welcomed": false, "theme": "a", "theme": "b"})",
       [](const Settings& s) {
         EXPECT_FALSE(s.welcomed);
         EXPECT_EQ(s.theme, "b");
       }},
      {"unknown keys are ignored", R"({"future_key": [1, 2], "welcomed": true})",
       [](const Settings& s) { EXPECT_TRUE(s.welcomed); }},
      {"array read positionally", R"(["v1", null, true, "x64"])",
       [](const Settings& s) {
         EXPECT_EQ(s.selected, "v1");
         EXPECT_FALSE(s.following);
         EXPECT_TRUE(s.instance_versions_migrated);
         EXPECT_EQ(s.game_architecture, GameArchitecture::x64);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = settings_file::parse_settings(c.json);
    ASSERT_TRUE(s.has_value()) << s.error();
    c.check(*s);
  }
}

TEST(Settings, ParseFailures) {
  for (const char* text : {"", "{", "42", "\"text\"", "{\"a\": 1,}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(settings_file::parse_settings(text).has_value());
  }
  // An array longer than the record.
  std::string long_array = "[";
  for (int i = 0; i < 40; ++i) long_array += i ? ",null" : "null";
  EXPECT_FALSE(settings_file::parse_settings(long_array + "]").has_value());
}

TEST(Settings, AccentForms) {
  struct Case {
    const char* given;  // a JSON value
    const char* written;
  };
  const std::vector<Case> cases = {
      {R"("#2563EB")", "blue"},  {R"("-30")", "330"},      {R"("#12345")", "violet"},   {R"("purple")", "violet"},
      {R"("DEFAULT")", "violet"}, {R"("#6b4bff")", "violet"}, {R"("#0F766E")", "teal"}, {R"("720.5")", "0.5"},
      {R"("#ABCDEF")", "#abcdef"}, {R"(" Amber ")", "amber"}, {R"("212")", "blue"},      {R"("nan")", "violet"},
      {R"("inf")", "violet"},     {R"(-30)", "violet"},      {R"("1e2")", "100"},        {R"("#gg0000")", "violet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    auto s = settings_file::parse_settings(std::string(R"({"accent": )") + c.given + "}").value();
    EXPECT_EQ(themes::format_colour(s.accent), c.written);
  }
  auto refused = themes::parse_colour("mauve");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "mauve: a colour name or a hue in degrees");
}

TEST(Settings, LegacyLightAppearanceBecomesTaiga) {
  auto s = settings_file::parse_settings(R"({"appearance": "light"})").value();
  EXPECT_EQ(s.appearance, Appearance::dark);
  EXPECT_EQ(s.theme, "taiga");
  EXPECT_EQ(themes::format_colour(s.accent), "#2b7690");
  auto kept = settings_file::parse_settings(R"({"appearance": "light", "theme_accents": {"taiga": "red"}})").value();
  EXPECT_EQ(themes::format_colour(kept.accent), "red");
}

TEST(Settings, VersionChoiceRules) {
  const std::vector<std::string> installed = {"nightly-2026-11-22-f1bb66f", "nightly-2026-10-01-aaaaaaa", "v0.2.98"};
  Settings s;
  s.selected = "nightly-2026-11-22-f1bb66f";
  s.follow_if_newest(installed);
  EXPECT_EQ(s.following, s.selected);

  Settings older;
  older.selected = "nightly-2026-10-01-aaaaaaa";
  older.follow_if_newest(installed);
  EXPECT_FALSE(older.following);

  Settings gone;
  gone.selected = "v0.1";
  gone.reconcile_selected(installed);
  EXPECT_EQ(gone.selected, "nightly-2026-11-22-f1bb66f");
  EXPECT_EQ(gone.following, gone.selected);
  // Without a nightly the first installed build stands in; with nothing installed, none.
  Settings plain;
  plain.selected = "v0.1";
  plain.reconcile_selected({"v0.2.98", "v0.3.0"});
  EXPECT_EQ(plain.selected, "v0.2.98");
  EXPECT_EQ(plain.following, plain.selected);
  Settings none;
  none.selected = "v0.1";
  none.following = "v0.1";
  none.reconcile_selected({});
  EXPECT_FALSE(none.selected);
  EXPECT_FALSE(none.following);
  Settings kept;
  kept.selected = "v0.2.98";
  kept.reconcile_selected(installed);
  EXPECT_EQ(kept.selected, "v0.2.98");
}

TEST(Settings, SelectedVersionAfterInstall) {
  const std::string old_nightly = "nightly-2026-10-01-aaaaaaa", new_nightly = "nightly-2026-11-22-f1bb66f";
  // Following the newest: a newer nightly is selected and followed.
  Settings follows;
  follows.selected = follows.following = old_nightly;
  EXPECT_TRUE(follows.set_selected_version(new_nightly, {}));
  EXPECT_EQ(follows.selected, new_nightly);
  EXPECT_EQ(follows.following, new_nightly);

  // A build the player asked for is selected and not followed.
  Settings asked = follows;
  EXPECT_TRUE(asked.set_selected_version("v0.3.0", {.select = true}));
  EXPECT_EQ(asked.selected, "v0.3.0");
  EXPECT_FALSE(asked.following);

  // Anything else leaves the choice alone.
  Settings kept = asked;
  EXPECT_FALSE(kept.set_selected_version(new_nightly, {}));
  EXPECT_EQ(kept, asked);
}

TEST(Settings, EffectiveLanguage) {
  test::ScopedEnv list("LANGUAGE", "xx_YY:nb_NO"), all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt);
  Settings s;
  EXPECT_EQ(s.effective_language(), Language{22});
  s.language = Language{8};
  EXPECT_EQ(s.effective_language(), Language{8});
  test::ScopedEnv none("LANGUAGE", std::nullopt), lang("LANG", std::nullopt);
  s.language.reset();
  EXPECT_EQ(s.effective_language(), Language::english);
}

TEST_F(SettingsFile, LoadCases) {
  // Missing: defaults, and the instance migration counts as done.
  EXPECT_TRUE(settings_file::load().instance_versions_migrated);
  EXPECT_TRUE(settings_file::load_checked().value().instance_versions_migrated);

  // Empty: defaults, but the file could be read.
  write_file(file(), "");
  EXPECT_FALSE(settings_file::load().instance_versions_migrated);
  EXPECT_FALSE(settings_file::load_checked().has_value());

  // Not JSON: defaults for load, an error naming the file for the strict reader.
  write_file(file(), "{\"welcomed\": tru");
  EXPECT_EQ(settings_file::load(), Settings{});
  auto strict = settings_file::load_checked();
  ASSERT_FALSE(strict);
  EXPECT_THAT(strict.error(), testing::StartsWith(file().string() + ": "));

  // A folder in the file's place cannot be read.
  std::filesystem::remove(file());
  std::filesystem::create_directories(file());
  EXPECT_TRUE(settings_file::load().instance_versions_migrated);
  EXPECT_THAT(settings_file::load_checked().error(), testing::StartsWith(file().string() + ": "));
}

// What cannot be settings is told apart: a file that cannot be read (kind, size) from a
// text that is no record. Either way the defaults stand in and nothing hangs or recurses.
TEST_F(SettingsFile, ReadNamesWhatCannotBeSettings) {
  struct Case {
    std::string what;
    std::function<void()> make;
    std::string read_error;   // after "{path}: "
    std::string parse_error;  // contained in the parse error
  };
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  for (const Case& c : std::vector<Case>{
           {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }, "not a regular file", ""},
           {"a file over the limit", [&] { write_file(file(), std::string(settings_file::size_limit + 1, '[')); },
            "larger than 1 MiB", ""},
           {"a number beyond double range", [&] { write_file(file(), R"({"zz": 1e400})"); }, "", "1e400"},
           {"deep nesting", [&] { write_file(file(), R"({"appearance": )" + deep + "}"); }, "",
            "nested deeper than 128 levels"},
       }) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(home.launcher_home());
    std::filesystem::remove(file());
    c.make();
    auto loaded = settings_file::read();
    if (!c.read_error.empty()) {
      EXPECT_EQ(loaded.read_error, file().string() + ": " + c.read_error);
      EXPECT_TRUE(loaded.settings.instance_versions_migrated);
      EXPECT_EQ(settings_file::load_checked().error(), *loaded.read_error);
    } else {
      ASSERT_TRUE(loaded.parse_error);
      EXPECT_THAT(*loaded.parse_error, testing::StartsWith(file().string() + ": "));
      EXPECT_THAT(*loaded.parse_error, testing::HasSubstr(c.parse_error));
      EXPECT_FALSE(loaded.read_error);
    }
    EXPECT_EQ(loaded.settings.appearance, Appearance::dark);
  }
  // Nesting within the limit, under a key nobody reads, is no damage.
  write_file(file(), R"({"welcomed": true, "zz": )" + std::string(100, '[') + std::string(100, ']') + "}");
  auto fine = settings_file::read();
  EXPECT_FALSE(fine.parse_error);
  EXPECT_TRUE(fine.settings.welcomed);
}

// A save replaces what stands at settings.json; what could not be read is kept beside.
TEST_F(SettingsFile, SaveKeepsAFileThatCannotBeReadAside) {
  std::filesystem::create_directories(home.launcher_home());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  Settings s;
  s.welcomed = true;
  ASSERT_TRUE(settings_file::save(s).has_value());
  struct stat st {};
  ASSERT_EQ(::lstat((file().string() + ".bad").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(settings_file::load().welcomed);
}

TEST_F(SettingsFile, LegacyFollowingUsesInstalledVersions) {
  write_file(file(), R"({"selected": "nightly-2026-11-22-f1bb66f"})");
  EXPECT_EQ(settings_file::load_with_versions({"nightly-2026-11-22-f1bb66f"}).following, "nightly-2026-11-22-f1bb66f");
  // From the versions folder.
  write_file(home.launcher_home() / "versions" / "nightly-2026-11-22-f1bb66f" / ".installed", "");
  EXPECT_EQ(settings_file::load().following, "nightly-2026-11-22-f1bb66f");
  // A file that has the key keeps its value.
  write_file(file(), R"({"selected": "nightly-2026-11-22-f1bb66f", "following": null})");
  EXPECT_FALSE(settings_file::load().following);
}

TEST_F(SettingsFile, SaveWritesTheFileOwnerOnly) {
  Settings s;
  s.proxy = "http://user:secret@127.0.0.1:3128";
  ASSERT_TRUE(settings_file::save(s).has_value());
  EXPECT_EQ(read_file(file()), settings_file::serialize(s));
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(settings_file::load(), s);
  // No temporary file is left.
  std::size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(home.launcher_home())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(SettingsFile, SaveKeepsADamagedFileAside) {
  write_file(file(), "{\"proxy\": \"http://p:1\", oops");
  Settings s = settings_file::load();
  s.welcomed = true;
  ASSERT_TRUE(settings_file::save(s).has_value());
  EXPECT_EQ(read_file(home.launcher_home() / "settings.json.bad"), "{\"proxy\": \"http://p:1\", oops");
  EXPECT_TRUE(settings_file::load().welcomed);
  // A readable file is not copied.
  std::filesystem::remove(home.launcher_home() / "settings.json.bad");
  ASSERT_TRUE(settings_file::save(s).has_value());
  EXPECT_FALSE(std::filesystem::exists(home.launcher_home() / "settings.json.bad"));
}

TEST_F(SettingsFile, WrongTypedKeySurvivesASaveWithTheOthers) {
  write_file(file(), R"({"keep_versions": "three", "proxy": "http://p:1", "theme": "nord", "welcomed": true})");
  Settings s = settings_file::load();
  s.skip_opening = true;
  ASSERT_TRUE(settings_file::save(s).has_value());
  Settings back = settings_file::load();
  EXPECT_EQ(back.proxy, "http://p:1");
  EXPECT_EQ(back.theme, "nord");
  EXPECT_TRUE(back.welcomed);
  EXPECT_TRUE(back.skip_opening);
  EXPECT_FALSE(back.keep_versions);
}

TEST_F(SettingsFile, SaveFailureKeepsTheOldFile) {
  write_file(file(), R"({"welcomed": true})");
  // A folder where the temporary file would go makes the write fail.
  std::filesystem::create_directories(home.launcher_home() / fmt::format("settings.{}.tmp", ::getpid()) / "x");
  auto saved = settings_file::save(Settings{});
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error(), testing::StartsWith(file().string() + ": "));
  EXPECT_EQ(read_file(file()), R"({"welcomed": true})");
}

TEST_F(SettingsFile, SaveCreatesTheLauncherRoot) {
  ASSERT_FALSE(std::filesystem::exists(home.launcher_home()));
  ASSERT_TRUE(settings_file::save(Settings{}).has_value());
  EXPECT_TRUE(std::filesystem::exists(file()));
}

TEST_F(SettingsFile, AllowNativeModsNowStoresTheClock) {
  ManualClock manual(std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
  ScopedClock scoped(manual);
  Settings s;
  ASSERT_TRUE(settings_file::allow_native_mods_now(s).has_value());
  EXPECT_EQ(settings_file::load().native_mods_allowed_at, 1'800'000'000u);
}

}  // namespace
}  // namespace corvane
