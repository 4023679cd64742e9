#include <gtest/gtest.h>

#include <thread>

#include "mojang/mojang.hpp"

namespace corvane::mojang {
namespace {

struct Counted {
  std::atomic<int> in_flight{0};
  std::atomic<int> most{0};
  std::atomic<int> calls{0};
  int together = 1;  // a step waits (a while) until this many steps run at once
};

FileBatchContext<int> context(Counted& counted, std::set<int> failing, const std::atomic<bool>* cancel = nullptr) {
  FileBatchContext<int> c;
  c.step = [&counted, failing](const int& file) -> std::expected<void, std::string> {
    int now = ++counted.in_flight;
    for (int seen = counted.most.load(); now > seen && !counted.most.compare_exchange_weak(seen, now);) {
    }
    ++counted.calls;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (counted.in_flight.load() < counted.together && std::chrono::steady_clock::now() < until)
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
  std::vector<int> files{0};
  FileBatchContext<int> slow;
  slow.step = [](const int&) -> std::expected<void, std::string> {
    std::this_thread::sleep_for(std::chrono::milliseconds(1150));
    return {};
  };
  slow.name = [](const int&) { return std::string("f"); };
  std::vector<std::string> lines;
  EXPECT_EQ(run_file_batch<int>(files, 1, slow, [&](const std::string& l) { lines.push_back(l); }, true),
            std::nullopt);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "0 of 1 files");
}

}  // namespace
}  // namespace corvane::mojang
