// The `storage` command, run as the program itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <signal.h>
#include <thread>
#include <nlohmann/json.hpp>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class StorageCommand : public test::HomeTest {
 protected:
  test::RunResult run(const std::vector<std::string>& args) const {
    test::RunOptions o;
    o.env = home.environment();
    return test::run_launcher(args, o);
  }
  std::map<std::string, std::optional<std::string>> helper_env(const char* mode, const fs::path& path) const {
    auto env = home.environment();
    env["CORVANE_TEST_HELPER"] = mode;
    env["HELPER_ROOT"] = home.launcher_home().string();
    env["HELPER_FOLDER"] = path.string();
    return env;
  }
  static const nlohmann::json& row(const nlohmann::json& report, const char* category) {
    for (const auto& r : report["rows"]) {
      if (r["category"] == category) return r;
    }
    static const nlohmann::json none;
    return none;
  }
};

TEST_F(StorageCommand, PrintsTheReportAsJsonWithOrWithoutTheSwitch) {
  test::write_file(home.launcher_home() / "mod-browser" / "a", std::string(5000, 'x'));
  auto plain = run({"storage"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_THAT(plain.err, HasSubstr("Runtime lease registry entries: "));
  const auto report = nlohmann::json::parse(plain.out);
  ASSERT_EQ(report["rows"].size(), 5u);
  EXPECT_EQ(report["rows"][0]["category"], "build-files");
  EXPECT_EQ(report["rows"][4]["category"], "other-caches");
  EXPECT_GT(report["total_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(report["remaining_bytes"], report["total_bytes"]);
  EXPECT_EQ(row(report, "other-caches")["bytes"], report["total_bytes"]);
  EXPECT_TRUE(fs::exists(home.launcher_home() / "mod-browser" / "a")) << "a count removes nothing";

  auto json = run({"--json", "storage"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out, plain.out);
}

TEST_F(StorageCommand, ClearingALeasedCacheKeepsItPrintsTheReportAndFails) {
  const fs::path leased = home.launcher_home() / "mod-browser";
  test::write_file(leased / "a", std::string(5000, 'x'));
  test::write_file(home.launcher_home() / "profile-heads" / "b", "head");
  test::BackgroundProcess game(test::lease_helper_path(), {}, helper_env("hold", leased));
  ASSERT_TRUE(game.wait_for_line("ready"));
  auto r = run({"storage", "--clear", "all"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("A native build or cache cleanup is running. Try again when it finishes."));
  const auto report = nlohmann::json::parse(r.out);
  const auto& other = row(report, "other-caches");
  ASSERT_EQ(other["kept"].size(), 1u);
  EXPECT_GT(other["kept"][0]["bytes"].get<std::uint64_t>(), 0u);
  EXPECT_TRUE(fs::exists(leased / "a"));
}

TEST_F(StorageCommand, ClearingOneCategoryLeavesTheOthers) {
  test::write_file(home.launcher_home() / "cargo" / "registry" / "x", "crate");
  test::write_file(home.launcher_home() / "mod-browser" / "a", "cache");
  auto r = run({"storage", "--clear", "rust-compiler"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto report = nlohmann::json::parse(r.out);
  EXPECT_EQ(row(report, "rust-compiler")["remaining_bytes"], 0);
  EXPECT_GT(row(report, "rust-compiler")["freed_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_FALSE(fs::exists(home.launcher_home() / "cargo"));
  EXPECT_TRUE(fs::exists(home.launcher_home() / "mod-browser" / "a"));
}

TEST_F(StorageCommand, ABuildHoldingTheBuildLockMakesItBusy) {
  fs::create_directories(home.launcher_home());
  test::BackgroundProcess build(test::lease_helper_path(), {},
                                helper_env("lock-file", home.launcher_home() / ".build.lock"));
  ASSERT_TRUE(build.wait_for_line("ready"));
  auto r = run({"storage", "--clear", "all"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("A native build or cache cleanup is running. Try again when it finishes."));
  EXPECT_EQ(r.out, "");
}

TEST_F(StorageCommand, AClearKilledAtAnyMomentLeavesTheCacheWholeOrAsideAndTheNextClearEndsIt) {
  const fs::path cache = home.launcher_home() / "mod-browser";
  for (int d = 0; d < 20; ++d) {
    for (int f = 0; f < 100; ++f) test::write_file(cache / std::to_string(d) / std::to_string(f), "x");
  }
  auto env = home.environment();
  for (int delay_ms = 0; delay_ms < 200; delay_ms += 25) {
    {
      test::BackgroundProcess clear(test::launcher_path(), {"storage", "--clear", "other-caches"}, env);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));  // picks the moment, asserts nothing
      clear.kill_and_wait(SIGKILL);
    }
    if (fs::exists(cache)) {
      std::size_t files = 0;
      for (const auto& entry : fs::recursive_directory_iterator(cache)) files += entry.is_regular_file() ? 1 : 0;
      EXPECT_EQ(files, 2000u) << "the cache is emptied only once it is aside";
    }
    if (!fs::exists(cache)) break;
  }
  auto r = run({"storage", "--clear", "other-caches"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(cache));
  for (const auto& entry : fs::directory_iterator(home.launcher_home())) {
    EXPECT_NE(entry.path().filename().string().rfind(".trash-", 0), 0u) << entry.path();
  }
}

}  // namespace
}  // namespace corvane::cli
