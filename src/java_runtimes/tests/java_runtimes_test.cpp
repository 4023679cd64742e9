#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fmt/format.h>

#include "corvane/base/digest.hpp"
#include "corvane/test/fake_mojang.hpp"
#include "corvane/test/temp_home.hpp"
#include "java_runtimes/java_runtimes.hpp"

namespace corvane::java_runtimes {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder that looks like a Java home.
void make_home(const fs::path& home, std::string_view version, bool with_java = true) {
  test::write_file(home / "release", fmt::format("IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"{}\"\n", version));
  if (with_java) test::write_file(home / "bin" / "java", "#!/bin/sh\n");
}

TEST(JavaNeed, BothFromTheFileOrBothDefaulted) {
  EXPECT_EQ(java_need(json::parse(R"({"javaVersion": {"component": "java-runtime-delta", "majorVersion": 21}})")),
            (JavaNeed{"java-runtime-delta", 21}));
  for (const char* file : {R"({"javaVersion": {"majorVersion": 17}})", R"({"javaVersion": {"component": "x"}})",
                           R"({"javaVersion": {"component": "x", "majorVersion": -1}})", R"({})", "[]"})
    EXPECT_EQ(java_need(json::parse(file)), (JavaNeed{"jre-legacy", 8})) << file;
}

TEST(ReleaseFile, MajorVersions) {
  struct Case {
    const char* version;
    std::optional<std::uint32_t> major;
  };
  for (const auto& c : {Case{"1.8.0_392", 8}, Case{"21", 21}, Case{"21-ea", 21}, Case{"17.0.9", 17},
                        Case{"25+36", 25}, Case{"abc", std::nullopt}, Case{"", std::nullopt}, Case{"1", 1}})
    EXPECT_EQ(major_of(c.version), c.major) << c.version;

  test::TempDir dir;
  make_home(dir.path() / "ok", "17.0.15");
  make_home(dir.path() / "letters", "abc");
  make_home(dir.path() / "no-java", "17.0.15", false);
  test::write_file(dir.path() / "no-line" / "release", "JAVA_RUNTIME_VERSION=\"17\"\n");
  test::write_file(dir.path() / "no-line" / "bin" / "java", "");
  auto ok = java_at(dir.path() / "ok", true);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->version, "17.0.15");
  EXPECT_EQ(ok->major, 17u);
  for (const char* bad : {"letters", "no-java", "no-line", "missing"}) EXPECT_FALSE(java_at(dir.path() / bad, true)) << bad;
}

TEST(JavaSearch, PathEntriesNamedBinHoldingJava) {
  test::TempDir dir;
  make_home(dir.path() / "jdk", "17.0.1");
  make_home(dir.path() / "Upper", "17.0.1");
  fs::rename(dir.path() / "Upper" / "bin", dir.path() / "Upper" / "Bin");
  fs::create_directories(dir.path() / "empty" / "bin");
  // A link to java is followed: the home is where the real file lies.
  fs::create_directories(dir.path() / "links" / "bin");
  fs::create_symlink(dir.path() / "jdk" / "bin" / "java", dir.path() / "links" / "bin" / "java");
  const std::string path = fmt::format("{0}/Upper/Bin:{0}/empty/bin:{0}/links/bin:{0}/jdk/bin", dir.path().string());
  const auto real = fs::canonical(dir.path() / "jdk");
  EXPECT_EQ(path_java_homes(path), (std::vector<fs::path>{real, real}));

  std::vector<fs::path> folders;
  home_java_folders(folders, std::nullopt);
  EXPECT_TRUE(folders.empty());
  home_java_folders(folders, fs::path("/home/x"));
  EXPECT_EQ(folders, (std::vector<fs::path>{"/home/x/.jdks", "/home/x/.sdkman/candidates/java"}));
}

TEST(JavaSearch, EachHomeOnceInSearchOrder) {
  test::TempDir dir;
  make_home(dir.path() / "jvm" / "jdk-21", "21.0.2");
  make_home(dir.path() / "jvm" / "jdk-17", "17.0.9");
  fs::create_symlink(dir.path() / "jvm" / "jdk-17", dir.path() / "jvm" / "jdk-17-link");
  make_home(dir.path() / "user" / ".jdks" / "bundle" / "Contents" / "Home", "11.0.1");
  make_home(dir.path() / "jvm" / "broken", "x");

  SearchPlaces places;
  places.java_home = (dir.path() / "jvm" / "jdk-17-link").string();
  places.path = (dir.path() / "jvm" / "jdk-17" / "bin").string();
  places.vendor = {dir.path() / "jvm", dir.path() / "missing"};
  places.home = dir.path() / "user";
  auto found = search_java_homes(places);
  std::vector<std::pair<std::uint32_t, fs::path>> seen;
  for (const auto& install : found) {
    EXPECT_TRUE(install.system);
    seen.emplace_back(install.major, install.home);
  }
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].home, fs::canonical(dir.path() / "jvm" / "jdk-17"));
  EXPECT_EQ(found[1].major, 21u);
  EXPECT_EQ(found[2].home, fs::canonical(dir.path() / "user" / ".jdks" / "bundle" / "Contents" / "Home"));
}

TEST(JavaSearch, FindsThisMachinesJava17Once) {
  auto found = search_java_homes();
  int seventeen = 0;
  for (const auto& install : found) seventeen += install.major == 17;
  EXPECT_EQ(seventeen, 1) << "openjdk-17-jdk-headless must be installed (scripts/install-deps.sh)";
}

TEST(ChooseJava, ConfiguredThenManagedThenFound) {
  test::TempDir dir;
  make_home(dir.path() / "configured", "11.0.2");
  const JavaInstall managed17{"/m17", "17.0.1", 17, false};
  const JavaInstall found17{"/f17", "17.0.9", 17, true};
  const JavaInstall found21{"/f21", "21", 21, true};
  const std::vector<JavaInstall> managed{managed17};
  const std::vector<JavaInstall> found{found21, found17};

  auto configured = choose_java({"java-runtime-gamma", 17}, (dir.path() / "configured").string(), managed, found);
  ASSERT_TRUE(configured && *configured);
  EXPECT_EQ((*configured)->major, 11u);
  auto bad = choose_java({"java-runtime-gamma", 17}, (dir.path() / "nothing").string(), managed, found);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), (dir.path() / "nothing").string() + " is not a Java home (no release file or java)");

  EXPECT_EQ(choose_java({"c", 17}, std::nullopt, managed, found).value(), managed17);
  EXPECT_EQ(choose_java({"c", 17}, std::nullopt, {}, found).value(), found17);
  EXPECT_EQ(choose_java({"c", 16}, std::nullopt, managed, found).value(), std::nullopt);
}

TEST(JavaRequest, MajorsAndComponentsMojangOffers) {
  EXPECT_EQ(parse_java_request("17").value(), (JavaNeed{"java-runtime-gamma", 17}));
  EXPECT_EQ(parse_java_request("+8").value(), (JavaNeed{"jre-legacy", 8}));
  EXPECT_EQ(parse_java_request("java-runtime-delta").value(), (JavaNeed{"java-runtime-delta", 21}));
  for (const char* bad : {"18", "java", "", "17.0"}) {
    auto request = parse_java_request(bad);
    ASSERT_FALSE(request) << bad;
    EXPECT_EQ(request.error(), fmt::format("Mojang has no Java {}. Known: 8 (jre-legacy), 16 (java-runtime-alpha), "
                                           "17 (java-runtime-gamma), 21 (java-runtime-delta) and 25 "
                                           "(java-runtime-epsilon).",
                                           bad));
  }
}

TEST(JavaEnvironment, PutsTheJavaFirst) {
  test::ScopedEnv path("PATH", "/usr/bin:/bin");
  std::map<std::string, std::string> environment;
  apply_java_environment(environment, "/opt/jdk");
  EXPECT_EQ(environment["JAVA_HOME"], "/opt/jdk");
  EXPECT_EQ(environment["PATH"], "/opt/jdk/bin:/usr/bin:/bin");
}

class MojangRuntime : public test::HomeTest {
 protected:
  MojangRuntime() { mojang.use(); }
  test::FakeMojang mojang{0};
  std::vector<std::string> messages;
  Messages sink = [this](const std::string& line) { messages.push_back(line); };
  fs::path home() const { return runtime_root_path() / "java-runtime-gamma/linux/java-runtime-gamma"; }
};

TEST_F(MojangRuntime, InstallsARuntimeThatRuns) {
  auto install = ensure_runtime({"java-runtime-gamma", 17}, true, sink);
  ASSERT_TRUE(install) << install.error();
  EXPECT_EQ(install->home, home());
  EXPECT_EQ(install->version, "17.0.8");
  EXPECT_FALSE(install->system);
  EXPECT_EQ(messages.front(), "Downloading Minecraft's Java 17.0.8 from Mojang (2 files)");
  EXPECT_TRUE(fs::is_symlink(home() / "lib/release-link"));
  EXPECT_EQ(fs::read_symlink(home() / "lib/release-link"), "../release");
  EXPECT_NE(fs::status(home() / "bin/java").permissions() & fs::perms::owner_exec, fs::perms::none);
  const std::string command = fmt::format("'{}' -version >/dev/null 2>&1", java_path(*install).string());
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(downloaded_runtimes(runtime_root_path()), std::vector<JavaInstall>{*install});

  // Present: nothing is asked again.
  mojang.server().reset_counters();
  ASSERT_TRUE(ensure_runtime({"java-runtime-gamma", 17}, true, sink));
  EXPECT_EQ(mojang.server().total_requests(), 0u);
}

TEST_F(MojangRuntime, AnUpdatedRuntimeNeverKeepsFilesOfTheOldOne) {
  auto manifest = mojang.runtime_manifest();
  manifest["files"]["lib/old-only.so"] = {
      {"type", "file"},
      {"downloads", {{"raw", {{"url", mojang.add("/runtime/old-only", "old")}, {"sha1", digest::sha1_hex("old")}, {"size", 3}}}}}};
  mojang.set_runtime_manifest(manifest);
  ASSERT_TRUE(managed_runtime({"java-runtime-gamma", 17}, sink));
  ASSERT_TRUE(fs::exists(home() / "lib/old-only.so"));

  auto updated = mojang.runtime_manifest();
  updated["files"].erase("lib/old-only.so");
  mojang.set_runtime_manifest(updated);
  mojang.server().reset_counters();
  auto install = managed_runtime({"java-runtime-gamma", 17}, sink);
  ASSERT_TRUE(install) << install.error();
  EXPECT_FALSE(fs::exists(home() / "lib/old-only.so"));
  EXPECT_TRUE(fs::is_symlink(home() / "lib/release-link"));
  // Unchanged files came from the old folder, not the network.
  EXPECT_EQ(mojang.server().requests("/runtime/bin/java"), 0u);
  for (const auto& entry : fs::directory_iterator(home().parent_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".java-runtime-gamma")) << entry.path();
}

TEST_F(MojangRuntime, RefusedManifestsAndIndexes) {
  struct Case {
    std::function<void()> serve;
    std::string error;
  };
  const std::vector<Case> cases{
      {[&] { mojang.set_runtime_index({{"windows-x64", json::object()}}); },
       "Mojang has no java-runtime-gamma for linux"},
      {[&] { mojang.set_runtime_index({{"linux", {{"java-runtime-gamma", json::array()}}}}); },
       "Mojang has no java-runtime-gamma for linux"},
      {[&] {
         auto m = mojang.runtime_manifest();
         m["files"]["../escape"] = m["files"]["release"];
         mojang.set_runtime_manifest(m);
       },
       "Unsafe path ../escape in Mojang's java-runtime-gamma runtime manifest"},
      {[&] {
         auto m = mojang.runtime_manifest();
         m["files"]["lib/out"] = {{"type", "link"}, {"target", "../../../../etc/passwd"}};
         mojang.set_runtime_manifest(m);
       },
       "Unsafe link lib/out to ../../../../etc/passwd in Mojang's java-runtime-gamma runtime manifest"},
      {[&] { mojang.set_runtime_manifest({{"files", json::array()}}); }, "Mojang's java-runtime-gamma manifest lists no files"},
  };
  for (const auto& c : cases) {
    test::FakeMojang fresh_defaults{0};
    mojang.set_runtime_manifest(fresh_defaults.runtime_manifest());
    c.serve();
    auto install = managed_runtime({"java-runtime-gamma", 17}, sink);
    ASSERT_FALSE(install) << c.error;
    EXPECT_EQ(install.error(), c.error);
    EXPECT_FALSE(fs::exists(home()));
  }
}

}  // namespace
}  // namespace corvane::java_runtimes
