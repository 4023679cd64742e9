// The `java` commands run as the program itself, against the fake Mojang service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/cli_json.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/fake_mojang.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(CliJson, ValueForms) {
  EXPECT_EQ(cli_json::text_map_json({{"b", "1"}, {"a", "2"}, {"B", "3"}}).dump(), R"({"B":"3","a":"2","b":"1"})");
  const float values[] = {1.5f, INFINITY, NAN};
  EXPECT_EQ(cli_json::numbers_json(values).dump(), "[1.5,null,null]");
  EXPECT_EQ(cli_json::optional_text_json(std::nullopt).dump(), "null");
  EXPECT_EQ(cli_json::variant_json("colour", "#3fa7d6").dump(), R"({"colour":"#3fa7d6"})");
  auto bad = cli_json::runtime_json({fs::path(std::string("/opt/\xff")), "17", 17, cli_json::RuntimeSource::installed});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "path contains invalid UTF-8 characters");
  auto good = cli_json::runtime_json({"/opt/jdk", "17.0.9", 17, cli_json::RuntimeSource::mojang});
  ASSERT_TRUE(good);
  EXPECT_EQ(good->dump(), R"({"home":"/opt/jdk","version":"17.0.9","major":17,"source":"mojang"})");
  EXPECT_EQ(cli_json::version_json({"1.21.4", cli_json::VersionKind::old_beta, "u", "s", "t"}).dump(),
            R"({"id":"1.21.4","kind":"old_beta","url":"u","sha1":"s","released":"t"})");
}

class JavaCommands : public test::HomeTest {
 protected:
  test::RunOptions options(std::map<std::string, std::optional<std::string>> extra = {}) const {
    test::RunOptions o;
    o.env = home.environment();
    for (auto& [k, v] : extra) o.env[k] = v;
    return o;
  }
};

TEST_F(JavaCommands, ListShowsThisMachinesJava17Once) {
  const auto java17 = fs::canonical("/usr/lib/jvm/java-17-openjdk-amd64");
  for (auto java_home : {std::optional<std::string>(), std::optional<std::string>(java17.string())}) {
    auto run = test::run_launcher({"java", "list", "--json"}, options({{"JAVA_HOME", java_home}}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto list = nlohmann::ordered_json::parse(run.out);
    int found = 0;
    for (const auto& runtime : list) {
      std::vector<std::string> keys;
      for (const auto& item : runtime.items()) keys.push_back(item.key());
      EXPECT_EQ(keys, (std::vector<std::string>{"home", "version", "major", "source"}));
      if (runtime["home"] == java17.string()) {
        ++found;
        EXPECT_EQ(runtime["major"], 17);
        EXPECT_EQ(runtime["source"], "installed");
      }
    }
    EXPECT_EQ(found, 1) << run.out;
  }
  auto text = test::run_launcher({"java"}, options());
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("  (installed)\n  " + java17.string() + "\n"));
}

TEST_F(JavaCommands, InstallDownloadsMojangsRuntime) {
  test::FakeMojang mojang(0);
  auto run = test::run_launcher({"java", "install", "17", "--json"}, options(mojang.environment()));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Downloading Minecraft's Java 17.0.8 from Mojang (2 files)"));
  auto runtime = nlohmann::json::parse(run.out);
  EXPECT_EQ(runtime["source"], "mojang");
  EXPECT_EQ(runtime["major"], 17);
  const fs::path java_home = runtime["home"].get<std::string>();
  EXPECT_EQ(java_home, home.launcher_home() / "minecraft/runtime/java-runtime-gamma/linux/java-runtime-gamma");
  EXPECT_TRUE(fs::is_symlink(java_home / "lib/release-link"));
  const std::string command = "'" + (java_home / "bin/java").string() + "' -version >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);

  // Listed first, as Mojang's.
  auto list = test::run_launcher({"java", "list"}, options());
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_TRUE(list.out.starts_with("Java 17.0.8  (Mojang's, downloaded by Corvane)\n  " + java_home.string() + "\n"))
      << list.out;
  auto again = test::run_launcher({"java", "install", "java-runtime-gamma"}, options(mojang.environment()));
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, "Java 17.0.8 is ready: " + java_home.string() + "\n");
}

TEST_F(JavaCommands, InstallRefusesWhatMojangDoesNotOffer) {
  auto run = test::run_launcher({"java", "install", "18"}, options());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "error: Mojang has no Java 18. Known: 8 (jre-legacy), 16 (java-runtime-alpha), 17 (java-runtime-gamma), 21 "
            "(java-runtime-delta) and 25 (java-runtime-epsilon).\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace corvane::cli
