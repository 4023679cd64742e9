// Two launcher processes on one store, and a process killed while it writes. The test
// program starts copies of itself as the other processes ("--store-child ...").

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "instances/store.hpp"

namespace corvane::instances {
namespace {

namespace fs = std::filesystem;

fs::path self() { return fs::read_symlink("/proc/self/exe"); }

// plays KEY N: N plays of one second each. commit-loop KEY: plays until killed, telling
// each committed one on standard output.
int store_child(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[2] : "";
  const std::string key = argc > 3 ? argv[3] : "";
  const long count = mode == "plays" && argc > 4 ? std::stol(argv[4]) : 1000000;
  for (long i = 1; i <= count; ++i) {
    if (auto done = record_play_time(key, 1); !done) {
      std::fprintf(stderr, "%s\n", done.error().c_str());
      return 1;
    }
    if (mode == "commit-loop") {
      std::printf("committed %ld\n", i);
      std::fflush(stdout);
    }
  }
  return 0;
}

std::uint64_t played(const fs::path& launcher_home, const std::string& key) {
  auto store = read_instances_json(launcher_home);
  EXPECT_TRUE(store) << store.error();
  if (!store || !store->instances.contains(key)) return 0;
  return store->instances.at(key).played_secs;
}

TEST(StoreProcesses, TwoProcessesEditingAtOnceLoseNoPlay) {
  test::TempHome home;
  test::RunResult results[2];
  std::thread first([&] { results[0] = test::run_program(self(), {"--store-child", "plays", "shared", "500"}); });
  std::thread second([&] { results[1] = test::run_program(self(), {"--store-child", "plays", "shared", "500"}); });
  first.join();
  second.join();
  for (const auto& result : results) EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(played(home.launcher_home(), "shared"), 1000u);
}

TEST(StoreProcesses, KilledWriterNeverLeavesAPartialFileOrLosesACommittedEdit) {
  test::TempHome home;
  const auto launcher = home.launcher_home();
  test::write_file(launcher / "instances.json",
                   R"({"instances": {"other": {"name": "Other", "future": [1, 2]}}, "state": "kept"})");

  std::atomic<bool> stop = false;
  std::atomic<long> reads = 0;
  std::string first_failure;
  std::thread reader([&] {
    while (!stop) {
      auto store = read_instances_json(launcher);
      if (!store && first_failure.empty()) first_failure = store.error();
      if (store && (!store->instances.contains("other") || store->instances.at("other").extra.empty()) &&
          first_failure.empty())
        first_failure = "the other record lost its unknown member";
      ++reads;
    }
  });

  std::uint64_t committed = 0;
  for (int round = 0; round < 12; ++round) {
    const int target = 1 + (round * 7) % 19;
    test::BackgroundProcess child(self(), {"--store-child", "commit-loop", "k"});
    ASSERT_TRUE(child.wait_for_line(fmt::format("committed {}", target)));
    child.kill_and_wait(SIGKILL);
    const auto now = played(launcher, "k");
    EXPECT_GE(now, committed + static_cast<std::uint64_t>(target)) << "round " << round;
    committed = now;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(first_failure, "");
  EXPECT_GT(reads.load(), 0);

  // The next write sweeps the temporary files of the killed writers.
  ASSERT_TRUE(record_play_time("k", 1));
  EXPECT_EQ(played(launcher, "k"), committed + 1);
  for (const auto& entry : fs::directory_iterator(launcher))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
  auto text = json::OrderedJson::parse(test::read_file(launcher / "instances.json"));
  EXPECT_EQ(text["state"], "kept");
  EXPECT_EQ(text["instances"]["other"]["future"].dump(), "[1,2]");
}

}  // namespace
}  // namespace corvane::instances

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--store-child") return corvane::instances::store_child(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
