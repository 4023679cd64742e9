#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "corvane/base/digest.hpp"
#include "corvane/test/fake_loaders.hpp"
#include "corvane/test/fake_mojang.hpp"
#include "corvane/test/temp_home.hpp"
#include "loaders/forge_install.hpp"
#include "loaders/loaders.hpp"

namespace corvane::forge_install {
namespace {

using loaders::LoaderKind;
using test::FakeMaven;
using Ordered = nlohmann::ordered_json;

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A processor as Forge's are: a Java program that writes the file it is told to. "fail N"
// prints N lines and exits with 3.
const std::string& writer_jar() {
  static const std::string jar = test::compile_java_jar({{"Writer", R"(
import java.nio.file.*;
public class Writer {
  public static void main(String[] a) throws Exception {
    if (a[0].equals("fail")) {
      for (int i = 1; i <= Integer.parseInt(a[1]); i++) System.out.println("line " + i);
      System.exit(3);
    }
    Path out = Paths.get(a[0]);
    if (out.getParent() != null) Files.createDirectories(out.getParent());
    String extra = a.length > 2 ? new String(Files.readAllBytes(Paths.get(a[2])), "UTF-8") : "";
    Files.write(out, (a[1] + extra).getBytes("UTF-8"));
  }
}
)"}},
                                                        "Writer");
  return jar;
}

constexpr const char* minecraft = "1.20.1";
constexpr const char* version = "47.2.0";
constexpr const char* writer_path = "net/test/writer/1.0/writer-1.0.jar";
constexpr const char* patched_path = "net/test/patched/1.0/patched-1.0.jar";
constexpr const char* loader_path = "net/test/loader/1.0/loader-1.0.jar";
constexpr const char* unlisted_path = "net/test/unlisted/1.0/unlisted-1.0.jar";

// A Forge repository with one installer, a game root with the client jar, and Java.
class ForgeInstall : public ::testing::Test {
 public:
  ForgeInstall() {
    maven.use("CORVANE_FORGE_MAVEN_URL");
    write(root() / "versions" / minecraft / fmt::format("{}.jar", minecraft), client_jar);
    maven.add(loader_path, "loader bytes");
    maven.add(unlisted_path, "unlisted bytes");
    profile = Ordered{
        {"spec", 1},
        {"minecraft", minecraft},
        {"json", "/version.json"},
        {"libraries", Ordered::array({Ordered{{"name", "net.test:writer:1.0"},
                                              {"downloads",
                                               {{"artifact",
                                                 {{"path", writer_path},
                                                  {"url", ""},
                                                  {"sha1", digest::sha1_hex(writer_jar())}}}}}}})},
        {"data",
         {{"PATCHED", {{"client", "[net.test:patched:1.0]"}, {"server", "x"}}},
          {"BINPATCH", {{"client", "/data/client.lzma"}}}}},
        {"processors", Ordered::array({Ordered{{"sides", {"server"}},
                                               {"jar", "net.test:writer:1.0"},
                                               {"args", {"{ROOT}/server-only", "x"}}},
                                       Ordered{{"jar", "net.test:writer:1.0"},
                                               {"args", {"{PATCHED}", "patched-", "{BINPATCH}"}},
                                               {"outputs", {{"{PATCHED}", fmt::format("'{}'", patched_sha1)}}}}})},
    };
    version_file = Ordered{
        {"id", "forge-47.2.0"},
        {"inheritsFrom", minecraft},
        {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
        {"libraries",
         Ordered::array(
             {Ordered{{"name", "net.test:loader:1.0"},
                      {"downloads",
                       {{"artifact",
                         {{"path", loader_path},
                          {"url", maven.base() + "/" + loader_path},
                          {"sha1", digest::sha1_hex("loader bytes")},
                          {"size", 12}}},
                        {"classifiers", {{"sources", {}}}}}}},
              Ordered{{"name", "net.test:unlisted:1.0"},
                      {"downloads", {{"artifact", {{"path", unlisted_path}, {"url", maven.base() + "/" + unlisted_path}}}}}},
              Ordered{{"name", "net.test:patched:1.0"},
                      {"downloads", {{"artifact", {{"path", patched_path}, {"url", ""}, {"sha1", patched_sha1}}}}}}})},
    };
  }

  std::filesystem::path root() const { return dir.path() / "game"; }

  // Builds the installer jar and serves it with its digest.
  void publish() {
    installer = test::make_zip({{"install_profile.json", profile.dump()},
                                {"version.json", version_file.dump()},
                                {std::string("maven/") + writer_path, writer_jar()},
                                {"data/client.lzma", "binpatch"}});
    maven.add(installer_path, installer);
  }

  std::expected<std::string, std::string> run() {
    lines.clear();
    return loaders::install({LoaderKind::forge, version}, minecraft,
                            {.game_root = root(),
                             .java = test::real_java(),
                             .fetcher = &fetcher,
                             .progress = [&](const std::string& line) { lines.push_back(line); }});
  }

  bool patched() const {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Patching"); });
  }

  test::TempDir dir;
  FakeMaven maven;
  mojang::EngineFetcher fetcher;
  const std::string client_jar = test::make_zip({{"net/minecraft/client/Main.class", "client"}});
  const std::string patched_sha1 = digest::sha1_hex("patched-binpatch");
  const std::string installer_path = "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
  Ordered profile;
  Ordered version_file;
  std::string installer;
  std::vector<std::string> lines;
};

TEST_F(ForgeInstall, InstallsThenReinstallsWithoutWork) {
  publish();
  auto id = run();
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, "1.20.1-forge-47.2.0");
  EXPECT_EQ(lines, (std::vector<std::string>{"Downloading the Forge 47.2.0 installer",
                                             "Downloading Forge 47.2.0 (4 libraries)",
                                             "Patching Minecraft (1/1: writer)"}));
  const auto folder = root() / "versions" / *id;
  EXPECT_EQ(read(folder / (*id + ".jar")), client_jar);
  EXPECT_EQ(read(root() / "libraries" / patched_path), "patched-binpatch");
  EXPECT_EQ(read(root() / "libraries" / installer_path), installer);
  EXPECT_FALSE(std::filesystem::exists(root() / ".corvane-install" / "forge-47.2.0"));
  EXPECT_FALSE(std::filesystem::exists(root() / "server-only"));

  auto written = mojang::parse_ordered_json(read(folder / (*id + ".json")));
  ASSERT_TRUE(written);
  EXPECT_EQ((*written)["id"], *id);
  EXPECT_EQ((*written)["jar"], *id);
  EXPECT_EQ((*written)["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ((*written)["libraries"][0]["downloads"],
            (Ordered{{"artifact",
                      {{"path", loader_path},
                       {"url", maven.base() + "/" + loader_path},
                       {"sha1", digest::sha1_hex("loader bytes")}}}}));
  EXPECT_EQ((*written)["libraries"][1]["downloads"]["artifact"]["sha1"], "");
  EXPECT_EQ((*written)["libraries"][2]["downloads"]["artifact"]["url"], "");

  // Warm: digests only, no processor, nothing written anew.
  maven.server().reset_counters();
  id = run();
  ASSERT_TRUE(id) << id.error();
  EXPECT_FALSE(patched());
  EXPECT_EQ(lines, (std::vector<std::string>{"Downloading Forge 47.2.0 (4 libraries)"}));
  EXPECT_EQ(maven.server().requests(maven.path(installer_path)), 0u);
  EXPECT_EQ(maven.server().requests(maven.path(loader_path)), 0u);
  EXPECT_EQ(maven.server().requests(maven.path(unlisted_path)), 0u);
  EXPECT_EQ(maven.server().total_requests(), 2u);  // the installer's and the unlisted library's .sha1

  // A patched file that went bad is made again; a library changed on disk is fetched again.
  write(root() / "libraries" / patched_path, "tampered");
  write(root() / "libraries" / unlisted_path, "tampered");
  ASSERT_TRUE(run());
  EXPECT_TRUE(patched());
  EXPECT_EQ(read(root() / "libraries" / patched_path), "patched-binpatch");
  EXPECT_EQ(read(root() / "libraries" / unlisted_path), "unlisted bytes");
}

TEST_F(ForgeInstall, FailingProcessorShowsTheEndOfItsOutput) {
  for (int printed : {30, 5}) {
    profile["processors"][1]["args"] = {"fail", std::to_string(printed)};
    publish();
    auto result = run();
    ASSERT_FALSE(result);
    std::string tail;
    for (int i = std::max(1, printed - 11); i <= printed; ++i) tail += fmt::format("{}line {}", tail.empty() ? "" : "\n", i);
    EXPECT_EQ(result.error(), "writer failed (exit code: 3):\n" + tail);
    EXPECT_FALSE(std::filesystem::exists(root() / ".corvane-install" / "forge-47.2.0"));
    EXPECT_FALSE(std::filesystem::exists(root() / "versions" / "1.20.1-forge-47.2.0"));
  }
}

TEST_F(ForgeInstall, CancelStopsTheProcessor) {
  publish();
  std::atomic<bool> cancel{true};
  auto result = loaders::install({LoaderKind::forge, version}, minecraft,
                                 {.game_root = root(), .java = test::real_java(), .fetcher = &fetcher, .cancel = &cancel});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), downloads::cancel_text);
  EXPECT_FALSE(std::filesystem::exists(root() / "libraries" / patched_path));
  EXPECT_FALSE(std::filesystem::exists(root() / ".corvane-install" / "forge-47.2.0"));
}

TEST_F(ForgeInstall, OutputsOutsideTheGameRootAreRefused) {
  const auto planted = dir.path() / "planted.txt";
  write(planted, "keep me");
  std::filesystem::create_directories(root());
  std::filesystem::create_symlink(dir.path(), root() / "link");
  for (const std::string& output : std::vector<std::string>{"{ROOT}/../planted.txt", "/tmp/../" + planted.string(),
                                                           "{ROOT}/link/planted.txt", "{ROOT}"}) {
    profile["processors"][1]["args"] = {output, "overwritten"};
    profile["processors"][1]["outputs"] = {{output, "'0000000000000000000000000000000000000000'"}};
    publish();
    auto result = run();
    ASSERT_FALSE(result) << output;
    EXPECT_TRUE(result.error().starts_with("A processor's output ")) << result.error();
    EXPECT_FALSE(patched());
    EXPECT_EQ(read(planted), "keep me");
  }
}

TEST_F(ForgeInstall, RefusesInstallersItCannotUse) {
  struct Case {
    const char* what;
    std::function<void(ForgeInstall&)> change;
    std::string error;  // a prefix
  };
  const std::vector<Case> cases{
      {"old installer", [](ForgeInstall& t) { t.profile["versionInfo"] = Ordered::object(); },
       "Forge 47.2.0 has an installer from before Minecraft 1.12.2, which Corvane can't run yet."},
      {"other game", [](ForgeInstall& t) { t.profile["minecraft"] = "1.20.2"; },
       "Forge 47.2.0 is for Minecraft \"1.20.2\", not 1.20.1"},
      {"no game", [](ForgeInstall& t) { t.profile.erase("minecraft"); }, "Forge 47.2.0 is for Minecraft null, not 1.20.1"},
      {"library from the jar differs", [](ForgeInstall& t) {
         t.profile["libraries"][0]["downloads"]["artifact"]["sha1"] = std::string(40, 'a');
       }, fmt::format("The installer's {} is not the one listed ({})", writer_path, std::string(40, 'a'))},
      {"missing data entry", [](ForgeInstall& t) { t.profile["data"]["BINPATCH"]["client"] = "/data/none"; },
       "The installer has no /data/none"},
      {"data with a reference", [](ForgeInstall& t) { t.profile["data"]["BINPATCH"]["client"] = "{ROOT}/x"; },
       "A processor needs {ROOT}, which the installer lacks"},
      {"processor without a jar", [](ForgeInstall& t) { t.profile["processors"][1].erase("jar"); },
       "A processor names no jar"},
      {"pending library never made", [](ForgeInstall& t) { t.profile["processors"] = Ordered::array(); },
       "Forge's installer left "},
  };
  for (const auto& c : cases) {
    ForgeInstall& self = *this;
    const auto saved = profile;
    c.change(self);
    publish();
    auto result = run();
    ASSERT_FALSE(result) << c.what;
    EXPECT_TRUE(result.error().starts_with(c.error)) << c.what << ": " << result.error();
    profile = saved;
  }
  // A digest file that names other bytes: the jar is never written.
  std::filesystem::remove_all(root() / "libraries");
  publish();
  maven.server().add_file(maven.path(installer_path) + ".sha1", std::string(40, 'b') + "  forge-installer.jar\n");
  auto result = run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), fmt::format("{} does not match the digest its repository lists (sha1 {})",
                                        maven.base() + "/" + installer_path, digest::sha1_hex(installer)));
  EXPECT_FALSE(std::filesystem::exists(root() / "libraries" / installer_path));
}

TEST(ForgeInstaller, Coordinates) {
  test::ScopedEnv forge("CORVANE_FORGE_MAVEN_URL", "https://forge.test");
  test::ScopedEnv neoforge("CORVANE_NEOFORGE_MAVEN_URL", "https://neo.test/");
  struct Case {
    LoaderKind kind;
    const char* loader;
    const char* minecraft;
    const char* url;
  };
  for (const auto& c :
       {Case{LoaderKind::neoforge, "21.1.77", "1.21.1",
             "https://neo.test/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar"},
        Case{LoaderKind::neoforge, "47.1.106", "1.20.1",
             "https://neo.test/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar"},
        Case{LoaderKind::forge, "47.2.0", "1.20.1",
             "https://forge.test/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar"}})
    EXPECT_EQ(installer_coordinates(c.kind, c.loader, c.minecraft).url, c.url);
}

TEST(ForgeInstaller, ResolvesProcessorValues) {
  const std::filesystem::path libraries = "/game/libraries";
  const DataVariables variables{{"ROOT", "/game"}, {"MINECRAFT_JAR", "/game/versions/1.20.1/1.20.1.jar"}};
  struct Case {
    const char* text;
    std::string result;  // the value or the error
  };
  for (const auto& c : {
           Case{"'{ROOT}'", "{ROOT}"},
           Case{"[net.minecraftforge:installertools:1.4.1:fatjar]",
                "/game/libraries/net/minecraftforge/installertools/1.4.1/installertools-1.4.1-fatjar.jar"},
           Case{"{MINECRAFT_JAR}", "/game/versions/1.20.1/1.20.1.jar"},
           Case{"--side={ROOT}/x{ROOT}", "--side=/game/x/game"},
           Case{"plain", "plain"},
           Case{"'", "'"},
           Case{"{MISSING}", "A processor needs {MISSING}, which the installer lacks"},
           Case{"{ROOT", "Bad processor argument \"{ROOT\""},
           Case{"[a:b]", "Bad library name \"a:b\""},
           Case{"[..:b:1]", "Unsafe path"},
       }) {
    auto value = resolve_value(c.text, variables, libraries);
    EXPECT_TRUE((value ? *value : value.error()).starts_with(c.result)) << c.text;
  }
}

TEST(ForgeInstaller, ReadsArchiveEntriesWithinTheirCap) {
  test::TempDir dir;
  write(dir.path() / "a.jar", test::make_zip({{"install_profile.json", "{\"a\": 1}"}, {"big", std::string(5000, 'x')},
                                              {"bad.json", "{"}}));
  write(dir.path() / "not.jar", "no zip");
  auto archive = Archive::open(dir.path() / "a.jar");
  ASSERT_TRUE(archive);
  EXPECT_EQ(read_archive_entry(*archive, "//install_profile.json"), "{\"a\": 1}");
  EXPECT_EQ(read_archive_entry(*archive, "big", 4999), std::nullopt);
  EXPECT_EQ(read_archive_entry(*archive, "big", 5000), std::string(5000, 'x'));
  EXPECT_EQ(read_archive_entry(*archive, "none"), std::nullopt);
  const auto path = (dir.path() / "a.jar").string();
  EXPECT_EQ(read_archive_json(*archive, "/none").error(), path + ": no /none");
  EXPECT_TRUE(read_archive_json(*archive, "bad.json").error().starts_with(path + ": bad.json: "));
  EXPECT_TRUE(Archive::open(dir.path() / "not.jar").error().starts_with((dir.path() / "not.jar").string() + ": "));
}

TEST(ForgeInstaller, LibrariesComeFromDiskTheJarOrTheRepository) {
  test::TempDir dir;
  FakeMaven maven;
  const mojang::EngineFetcher fetcher;
  const auto url = maven.add("g/fetched/1/fetched-1.jar", "fetched");
  write(dir.path() / "installer.jar", test::make_zip({{"maven/g/carried/1/carried-1.jar", "carried"}}));
  auto installer = Archive::open(dir.path() / "installer.jar");
  ASSERT_TRUE(installer);
  // On disk with the wrong bytes, but carried by the jar: taken from the jar.
  write(dir.path() / "libraries/g/carried/1/carried-1.jar", "stale");
  auto entry = [](const char* name, std::string sha1, std::string url) {
    return Ordered{{"name", name}, {"downloads", {{"artifact", {{"sha1", sha1}, {"url", url}}}}}};
  };
  const std::vector<Json> entries{entry("g:carried:1", digest::sha1_hex("carried"), "https://never.test/x.jar"),
                                  entry("g:fetched:1", digest::sha1_hex("fetched"), url),
                                  entry("g:made:1", "", "")};
  auto pending = install_libraries(entries, dir.path(), *installer, fetcher);
  ASSERT_TRUE(pending) << pending.error();
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ((*pending)[0].file, dir.path() / "libraries/g/made/1/made-1.jar");
  EXPECT_EQ((*pending)[0].sha1, std::nullopt);
  EXPECT_EQ(read(dir.path() / "libraries/g/carried/1/carried-1.jar"), "carried");
  EXPECT_EQ(read(dir.path() / "libraries/g/fetched/1/fetched-1.jar"), "fetched");

  // Several failed downloads: one text, and every other download still lands.
  std::vector<Json> many;
  for (int i = 0; i < 20; ++i) {
    const auto path = fmt::format("g/many/{0}/many-{0}.jar", i);
    const auto address = i % 7 == 3 ? maven.server().url("/missing" + std::to_string(i)) : maven.add(path, "m");
    many.push_back(Ordered{{"name", fmt::format("g:many:{}", i)},
                           {"downloads", {{"artifact", {{"sha1", digest::sha1_hex("m")}, {"url", address}}}}}});
  }
  auto failed = install_libraries(many, dir.path(), *installer, fetcher);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().find("/missing") != std::string::npos) << failed.error();
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(std::filesystem::exists(dir.path() / fmt::format("libraries/g/many/{0}/many-{0}.jar", i)), i % 7 != 3);
}

}  // namespace
}  // namespace corvane::forge_install
