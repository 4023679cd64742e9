#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "corvane/base/clock.hpp"

#include "mojang/mojang.hpp"

namespace corvane::mojang {
namespace {

struct Counted {
  std::atomic<int> in_flight{0};
  std::atomic<int> most{0};
  std::atomic<int> calls{0};
  int together = 1;  // a step waits (a while) until this many steps run at once ...
  int total = 0;     // ... or every file has been started
};

FileBatchContext<int> context(Counted& counted, std::set<int> failing, const std::atomic<bool>* cancel = nullptr) {
  FileBatchContext<int> c;
  c.step = [&counted, failing](const int& file) -> std::expected<void, std::string> {
    int now = ++counted.in_flight;
    for (int seen = counted.most.load(); now > seen && !counted.most.compare_exchange_weak(seen, now);) {
    }
    ++counted.calls;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (counted.in_flight.load() < counted.together && counted.calls.load() < counted.total &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --counted.in_flight;
    if (failing.contains(file)) return std::unexpected(std::string("answered 404"));
    return {};
  };
  c.name = [](const int& file) { return "file" + std::to_string(file); };
  if (cancel) c.cancel = cancel;
  return c;
}

TEST(FileBatch, WorkersFollowTheLimit) {
  struct Row {
    std::size_t limit, files, workers;
  };
  for (const Row& row : {Row{0, 5, 1}, Row{16, 3, 3}, Row{2, 8, 2}}) {
    Counted counted;
    counted.together = static_cast<int>(row.workers);
    counted.total = static_cast<int>(row.files);
    std::vector<int> files(row.files);
    EXPECT_EQ(run_file_batch<int>(files, row.limit, context(counted, {}), {}, true), std::nullopt);
    EXPECT_EQ(static_cast<std::size_t>(counted.most.load()), row.workers) << row.limit << " " << row.files;
    EXPECT_EQ(counted.calls.load(), static_cast<int>(row.files));
  }
  EXPECT_EQ(downloads::file_count_progress().total.load(), 0u);
}

TEST(FileBatch, FailuresAndTheSummary) {
  std::vector<int> files{0, 1, 2, 3, 4, 5};
  Counted all;
  EXPECT_EQ(run_file_batch<int>(files, 1, context(all, {2, 4}), {}, false),
            "2 of 6 files failed, the first: file2 answered 404");
  EXPECT_EQ(all.calls.load(), 6);

  Counted stopped;
  EXPECT_EQ(run_file_batch<int>(files, 1, context(stopped, {2, 4}), {}, true), "file2 answered 404");
  EXPECT_EQ(stopped.calls.load(), 3);
}

TEST(FileBatch, CancelIsNeverWrapped) {
  std::vector<int> files(50);
  Counted counted;
  std::atomic<bool> cancel{true};
  EXPECT_EQ(run_file_batch<int>(files, 4, context(counted, {}, &cancel), {}, false),
            std::string(downloads::cancel_text));
  EXPECT_EQ(counted.calls.load(), 0);
}

TEST(FileBatch, ProgressAboutOnceASecond) {
  ManualClock manual;
  ScopedClock scoped(manual);
  std::mutex mutex;
  std::condition_variable told;
  std::vector<std::string> lines;
  auto line_count = [&] {
    std::lock_guard lock(mutex);
    return lines.size();
  };
  FileBatchContext<int> slow;
  slow.step = [&](const int&) -> std::expected<void, std::string> {
    // Half a second passes for a few polls without a line; the second half brings one.
    manual.advance(std::chrono::milliseconds(500));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(line_count(), 0u);
    manual.advance(std::chrono::milliseconds(500));
    std::unique_lock lock(mutex);
    told.wait_for(lock, std::chrono::seconds(30), [&] { return !lines.empty(); });
    return {};
  };
  slow.name = [](const int&) { return std::string("f"); };
  const std::vector<int> files{0};
  auto report = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
    told.notify_all();
  };
  EXPECT_EQ(run_file_batch<int>(files, 1, slow, report, true), std::nullopt);
  EXPECT_EQ(lines, std::vector<std::string>{"0 of 1 files"});
}

}  // namespace
}  // namespace corvane::mojang
