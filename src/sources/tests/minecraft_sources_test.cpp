// The pinned Minecraft release: the pin, its version file, other launchers' folders and the
// linked game folder built from them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

#include "corvane/base/digest.hpp"
#include "corvane/test/temp_home.hpp"
#include "sources/sources.hpp"

namespace corvane::sources {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

class CountingFetcher : public Fetcher {
 public:
  std::map<std::string, std::string, std::less<>> answers;
  mutable std::vector<std::string> asked;
  std::expected<std::string, std::string> fetch(std::string_view url) const override {
    asked.emplace_back(url);
    auto it = answers.find(url);
    if (it == answers.end()) return std::unexpected(std::string(url) + " answered 404");
    return it->second;
  }
};

// Every file and link of a tree with the digest of its bytes or its target.
std::map<std::string, std::string> tree_digest(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto relative = it->path().lexically_relative(root).string();
    if (it->is_symlink()) out[relative] = "link " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) out[relative] = file_sha1(it->path()).value_or("?");
    else out[relative] = "folder";
  }
  return out;
}

TEST(MinecraftPin, ReadFromTheResearchLock) {
  auto pin = read_minecraft_pin(json::parse(R"({"minecraft": {"version": "1.21.4", "manifest_sha1": "m1",
      "accepted_manifest_sha1": [3, "m2", "m1"], "client_sha1": "c"}})"));
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->version, "1.21.4");
  EXPECT_EQ(pin->client_sha1, "c");
  EXPECT_EQ(pin->accepted, (std::vector<std::string>{"m1", "m2", "m1"}));
  for (const char* lock : {R"({})", R"({"minecraft": null})", R"({"minecraft": {"version": "1", "manifest_sha1": "m"}})",
                           R"({"minecraft": {"version": "1", "client_sha1": "c"}})", "[]"})
    EXPECT_FALSE(read_minecraft_pin(json::parse(lock))) << lock;
}

TEST(MinecraftPin, VersionFileKeptWhenAcceptedElseDownloadedPinned) {
  test::TempDir dir;
  test::ScopedEnv meta("CORVANE_MOJANG_META_URL", "http://127.0.0.1:9");
  const std::string pinned = R"({"id": "1.21.4"})";
  const std::string other = R"({"id": "1.21.4", "patched": true})";
  MinecraftPin pin{"1.21.4", "c", {digest::sha1_hex(pinned), digest::sha1_hex(other)}};
  const std::string url = fmt::format("http://127.0.0.1:9/v1/packages/{}/1.21.4.json", pin.accepted[0]);
  CountingFetcher fetcher;
  fetcher.answers[url] = pinned;
  const auto target = dir.path() / "versions/1.21.4/1.21.4.json";
  std::vector<std::string> said;
  auto sink = [&](const std::string& line) { said.push_back(line); };

  // The second accepted digest stays in place.
  test::write_file(target, other);
  ASSERT_TRUE(ensure_version_file(pin, target, fetcher, sink));
  EXPECT_TRUE(fetcher.asked.empty());
  // Any other file is replaced by the pinned copy.
  test::write_file(target, "modified");
  ASSERT_TRUE(ensure_version_file(pin, target, fetcher, sink));
  EXPECT_EQ(fetcher.asked, std::vector<std::string>{url});
  EXPECT_EQ(test::read_file(target), pinned);
  EXPECT_EQ(said, std::vector<std::string>{"Downloading the 1.21.4 version file from Mojang"});

  // A download that is not the pinned copy is never written.
  test::write_file(target, "modified");
  fetcher.answers[url] = "tampered";
  auto wrong = ensure_version_file(pin, target, fetcher, sink);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), fmt::format("Mojang's 1.21.4 version file is not the one Corvane pins (sha1 {})",
                                       digest::sha1_hex("tampered")));
  EXPECT_EQ(test::read_file(target), "modified");

  // Values that would change the address or the file names are refused before any request.
  fetcher.asked.clear();
  for (auto bad : {MinecraftPin{"../1.21.4", "", {pin.accepted[0]}}, MinecraftPin{"1.21.4", "", {"../../x"}},
                   MinecraftPin{"1.21.4", "", {}}})
    EXPECT_FALSE(ensure_version_file(bad, dir.path() / "x.json", fetcher, sink));
  EXPECT_TRUE(fetcher.asked.empty());
}

TEST(OtherLaunchers, CandidatesPerPlatform) {
  const UserFolders f{"/h", "/d", "/c"};
  auto labels = [](const std::vector<Candidate>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.label + " " + c.folder.string());
    return out;
  };
  EXPECT_EQ(labels(find_other_launcher_games(Platform::windows, f)),
            (std::vector<std::string>{"the official launcher /d/.minecraft", "Prism Launcher /d/PrismLauncher",
                                      "Modrinth App /d/ModrinthApp", "ATLauncher /d/ATLauncher", "Dawn Client /d/.dawn",
                                      "Modrinth App /d/com.modrinth.theseus", "GDLauncher /d/gdlauncher_carbon",
                                      "GDLauncher /c/gdlauncher_next"}));
  auto linux_list = find_other_launcher_games(Platform::linux, f);
  ASSERT_EQ(linux_list.size(), 13u);
  EXPECT_EQ(linux_list[1].folder, fs::path("/h/.var/app/com.mojang.Minecraft/.minecraft"));
  EXPECT_EQ(linux_list[9].folder, fs::path("/h/.dawn"));
  EXPECT_EQ(find_other_launcher_games(Platform::macos, f).size(), 9u);
}

TEST(OtherLaunchers, MavenPathsFromTheirFiles) {
  EXPECT_EQ(maven_path_checked("com.mojang:minecraft:1.21.4:client"),
            fs::path("com/mojang/minecraft/1.21.4/minecraft-1.21.4-client.jar"));
  EXPECT_EQ(maven_path_checked("a.b:c:1@zip"), fs::path("a/b/c/1/c-1.zip"));
  for (const char* bad : {"a:b", "a:b:c:d:e", "a:..:1", "a:b/c:1", "a:b:1@", "a::1", "a:b:1:x\\y"})
    EXPECT_FALSE(maven_path_checked(bad)) << bad;
}

class ClientSearch : public ::testing::Test {
 protected:
  const std::string jar = "the real client";
  MinecraftPin pin{"1.21.4", digest::sha1_hex(jar), {digest::sha1_hex("pinned json"), digest::sha1_hex("other json")}};
  test::TempDir dir;
};

TEST_F(ClientSearch, FindsThePinnedJarInEachLayout) {
  // Prism: the mainJar coordinate names the library jar, tried once.
  const auto prism = dir.path() / "PrismLauncher";
  test::write_file(prism / "meta/net.minecraft/1.21.4.json",
                   R"({"mainJar": {"name": "com.mojang:minecraft:1.21.4:client"}})");
  test::write_file(prism / "libraries/com/mojang/minecraft/1.21.4/minecraft-1.21.4-client.jar", jar);
  auto found = find_client_in_folder(prism, pin);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->root, prism);
  EXPECT_FALSE(found->version_file);

  // A named copy after the fixed candidates; V followed by something other than "-" is not tried.
  const auto named = dir.path() / "named";
  test::write_file(named / "versions/1.21.4x/1.21.4x.jar", jar);
  test::write_file(named / "versions/1.21.4-custom/1.21.4-custom.jar", jar);
  test::write_file(named / "versions/1.21.4/1.21.4.json", "other json");
  found = find_client_in_folder(named, pin);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->client_jar, named / "versions/1.21.4-custom/1.21.4-custom.jar");
  EXPECT_EQ(found->version_file, named / "versions/1.21.4/1.21.4.json");
}

TEST_F(ClientSearch, ReasonsWhenNothingFits) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string reason;
  };
  for (const auto& c : std::vector<Case>{
           {{}, "no Minecraft 1.21.4 client jar"},
           {{{"data/versions/1.21.4/1.21.4.json", "x"}},
            "data/versions/1.21.4/1.21.4.json is here but not the game itself: play 1.21.4 once in that launcher to download it"},
           {{{"versions/1.21.4/1.21.4.jar", "modded"}, {"meta/versions/1.21.4/1.21.4.json", "x"}},
            "versions/1.21.4/1.21.4.jar is not the 1.21.4 release Corvane was made for"},
       }) {
    test::TempDir folder;
    for (const auto& [path, bytes] : c.files) test::write_file(folder.path() / path, bytes);
    auto found = find_client_in_folder(folder.path(), pin);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), c.reason);
  }
  EXPECT_EQ(find_client_in_folder(dir.path() / "missing", pin).error(), "the folder doesn't exist");
}

TEST(NotFoundText, HintsForTheLauncherOfTheChosenFolder) {
  auto text = not_found_text("1.21.4", {{"/x", "no Minecraft 1.21.4 client jar"}},
                             "/home/u/.local/share/PrismLauncher/instances/a/minecraft");
  EXPECT_THAT(text, HasSubstr("Minecraft 1.21.4 was not found. Corvane looked in:\n  /x (no Minecraft 1.21.4 client jar)\nTo fix it:"));
  EXPECT_THAT(text, HasSubstr("\n  \u2022 Launch the 1.21.4 instance once in Prism Launcher so it downloads the game"));
  EXPECT_THAT(not_found_text("1.21.4", {}, "/srv/games"), HasSubstr("Play 1.21.4 once in the official Minecraft launcher"));
  EXPECT_THAT(not_found_text("1.21.4", {}, "/srv/prismlauncher"), HasSubstr("Play 1.21.4 once"));
}

class LinkedFolder : public ClientSearch {
 protected:
  UseResult use(const fs::path& chosen, std::vector<Candidate> candidates = {}) {
    UseInputs in;
    in.chosen = chosen;
    in.pin = pin;
    in.candidates = std::move(candidates);
    in.linked = dir.path() / "launcher/linked-minecraft";
    in.fetcher = &fetcher;
    in.progress = [this](const std::string& line) { said.push_back(line); };
    return use_minecraft_from(in);
  }
  CountingFetcher fetcher;
  std::vector<std::string> said;
};

TEST_F(LinkedFolder, TheOfficialLayoutIsUsedAsItIs) {
  const auto official = dir.path() / ".minecraft";
  test::write_file(official / "versions/1.21.4/1.21.4.jar", jar);
  test::write_file(official / "versions/1.21.4/1.21.4.json", "pinned json");
  auto result = use(official / "saves");
  ASSERT_TRUE(std::holds_alternative<UseFolder>(result));
  EXPECT_EQ(std::get<UseFolder>(result).folder, official);
  EXPECT_FALSE(fs::exists(dir.path() / "launcher/linked-minecraft"));
}

TEST_F(LinkedFolder, APrismFindIsLinkedAndLeftByteIdentical) {
  test::ScopedEnv meta("CORVANE_MOJANG_META_URL", "http://127.0.0.1:9");
  fetcher.answers[fmt::format("http://127.0.0.1:9/v1/packages/{}/1.21.4.json", pin.accepted[0])] = "pinned json";
  const auto prism = dir.path() / "PrismLauncher";
  test::write_file(prism / "libraries/com/mojang/minecraft/1.21.4/minecraft-1.21.4-client.jar", jar);
  test::write_file(prism / "libraries/org/lib/1/lib-1.jar", "lib");
  test::write_file(prism / "assets/indexes/17.json", "{}");
  test::write_file(prism / "instances/pack/minecraft/options.txt", "fov:1");
  const auto before = tree_digest(prism);

  auto result = use(prism / "instances/pack/minecraft");
  ASSERT_TRUE(std::holds_alternative<UseFolder>(result));
  const auto linked = dir.path() / "launcher/linked-minecraft";
  EXPECT_EQ(std::get<UseFolder>(result).folder, linked);
  EXPECT_EQ(test::read_file(linked / "versions/1.21.4/1.21.4.json"), "pinned json");
  EXPECT_EQ(fs::read_symlink(linked / "libraries"), prism / "libraries");
  EXPECT_EQ(fs::read_symlink(linked / "assets"), prism / "assets");
  EXPECT_TRUE(fs::equivalent(linked / "versions/1.21.4/1.21.4.jar",
                             prism / "libraries/com/mojang/minecraft/1.21.4/minecraft-1.21.4-client.jar"));
  EXPECT_EQ(linked_game_links(dir.path() / "launcher"),
            (std::vector<fs::path>{linked / "libraries", linked / "assets"}));
  EXPECT_EQ(said.front(), fmt::format("Using Minecraft 1.21.4 from the chosen folder ({})", prism.string()));

  // Again, after the assets are gone: no stale link, and the other folder is still untouched.
  fs::remove_all(prism / "assets");
  const auto without_assets = tree_digest(prism);
  ASSERT_TRUE(std::holds_alternative<UseFolder>(use(prism / "instances/pack/minecraft")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(linked / "assets")));
  EXPECT_EQ(tree_digest(prism), without_assets);
  auto expected = before;
  std::erase_if(expected, [](const auto& entry) { return entry.first.starts_with("assets"); });
  EXPECT_EQ(tree_digest(prism), expected);
}

TEST_F(LinkedFolder, CandidatesAfterTheChosenFolderAndTheReasons) {
  const auto chosen = dir.path() / "chosen";
  fs::create_directories(chosen);
  fs::create_symlink(chosen, dir.path() / "chosen-link");
  const auto other = dir.path() / "other";
  test::write_file(other / "versions/1.21.4/1.21.4.jar", "modded");
  auto result = use(chosen, {{"Chosen again", dir.path() / "chosen-link"},
                             {"the official launcher", other},
                             {"Missing", dir.path() / "missing"}});
  ASSERT_TRUE(std::holds_alternative<NotFound>(result));
  const auto& tried = std::get<NotFound>(result).tried;
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[0], std::make_pair(chosen, std::string("no Minecraft 1.21.4 client jar")));
  EXPECT_EQ(tried[1].second,
            "the official launcher: versions/1.21.4/1.21.4.jar is not the 1.21.4 release Corvane was made for");

  test::write_file(other / "versions/1.21.4/1.21.4.jar", jar);
  test::write_file(other / "versions/1.21.4/1.21.4.json", "other json");
  result = use(chosen, {{"the official launcher", other}});
  ASSERT_TRUE(std::holds_alternative<UseFolder>(result));
  EXPECT_EQ(std::get<UseFolder>(result).folder, other);
  EXPECT_EQ(said.back(), fmt::format("Using Minecraft 1.21.4 from the official launcher ({})", other.string()));
}

TEST(RemoveLink, NeverRemovesWhatALinkPointsTo) {
  test::TempDir dir;
  test::write_file(dir.path() / "target/file", "kept");
  fs::create_symlink(dir.path() / "target", dir.path() / "link");
  ASSERT_TRUE(remove_link(dir.path() / "link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "link")));
  EXPECT_EQ(test::read_file(dir.path() / "target/file"), "kept");
  EXPECT_TRUE(remove_link(dir.path() / "absent"));
  auto busy = remove_link(dir.path() / "target");
  ASSERT_FALSE(busy);
  EXPECT_THAT(busy.error(), HasSubstr((dir.path() / "target").string() + ": "));
}

}  // namespace
}  // namespace corvane::sources
