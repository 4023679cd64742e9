#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "downloads/internal.hpp"
#include "fixture.hpp"

namespace corvane::downloads {
namespace {

using std::chrono::milliseconds;
using testing::blob;
using testing::EngineTest;

class Files : public EngineTest {
 protected:
  static std::optional<std::pair<std::uint64_t, std::uint64_t>> range_of(const test::RecordedRequest& r) {
    auto header = r.header("Range");
    unsigned long long first = 0, last = 0;
    if (std::sscanf(header.c_str(), "bytes=%llu-%llu", &first, &last) != 2) return std::nullopt;
    return std::pair{first, last};
  }
};

TEST_F(Files, LargeFileWithAStrongTagComesInSegments) {
  auto engine = make_engine();
  const std::string body = blob(1024 * 1024 + 5);
  server.add_file("/big.bin", body);
  auto request = request_for("/big.bin", body);
  ASSERT_TRUE(download_file(engine, request, cancel));
  EXPECT_EQ(test::read_file(request.path), body);
  // The probe, then pieces of max(size / 16, 64 KiB).
  auto plan = plan_segments(body.size(), engine.tuning());
  EXPECT_EQ(server.requests("/big.bin"), 1 + plan.count);
  EXPECT_EQ(server.ranges_served("/big.bin"), 1 + plan.count);
  EXPECT_EQ(server.recorded("/big.bin").at(0).header("Range"), "bytes=0-0");
  EXPECT_LE(server.max_concurrent("/big.bin"), engine.tuning().segments);
  EXPECT_EQ(partial_files(request.path.parent_path()), 0u);
  EXPECT_EQ(engine.progress().complete.load(), 1u);
  EXPECT_EQ(engine.progress().bytes_complete.load(), body.size());
}

TEST_F(Files, WhichFilesAreCut) {
  struct Row {
    std::uint64_t size;
    std::uint64_t segments;
    bool with_size;
    bool segmented;
  };
  const auto t = testing::small_tuning();  // threshold 256 KiB, minimum piece 64 KiB
  const Row rows[] = {
      {t.threshold, 4, true, true},
      {t.threshold - 1, 4, true, false},
      {t.threshold, 1, true, false},
      {t.threshold * 2, 4, false, false},
  };
  int i = 0;
  for (const auto& row : rows) {
    auto tuning = t;
    tuning.segments = row.segments;
    auto engine = make_engine(tuning);
    const std::string path = fmt::format("/f{}", i++), body = blob(row.size, i);
    server.add_file(path, body);
    auto request = request_for(path, body, row.with_size);
    ASSERT_TRUE(download_file(engine, request, cancel));
    EXPECT_EQ(test::read_file(request.path), body);
    EXPECT_EQ(server.ranges_served(path) > 0, row.segmented) << row.size << " " << row.segments;
  }
  // Not above the minimum piece, whatever the threshold.
  auto tuning = t;
  tuning.threshold = 0;
  auto engine = make_engine(tuning);
  const std::string body = blob(t.minimum_segment, 9);
  server.add_file("/small", body);
  ASSERT_TRUE(download_file(engine, request_for("/small", body), cancel));
  EXPECT_EQ(server.ranges_served("/small"), 0u);
}

TEST_F(Files, WeakOrMissingTagGivesOneWholeTransfer) {
  auto engine = make_engine();
  for (auto tag : {test::ETag::weak, test::ETag::none}) {
    const std::string path = tag == test::ETag::weak ? "/weak.bin" : "/untagged.bin";
    const std::string body = blob(600 * 1024, 3);
    server.add_file(path, body, tag);
    auto request = request_for(path, body);
    ASSERT_TRUE(download_file(engine, request, cancel));
    EXPECT_EQ(test::read_file(request.path), body);
    EXPECT_EQ(server.requests(path), 2u) << path;  // the probe, then the whole file
    EXPECT_EQ(server.recorded(path).at(1).header("Range"), "") << path;
  }
}

TEST_F(Files, ServerThatIgnoresRangesGetsAWholeTransfer) {
  auto engine = make_engine();
  const std::string body = blob(600 * 1024, 4);
  server.add_file("/plain.bin", body);
  server.set_standing_fault("/plain.bin", test::Fault{.ignore_range = true});
  auto request = request_for("/plain.bin", body);
  auto result = download_file(engine, request, cancel);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(test::read_file(request.path), body);
  EXPECT_EQ(server.requests("/plain.bin"), 2u);
}

TEST_F(Files, RefusedRangesRestartTheFileAsAWhole) {
  auto engine = make_engine();
  const std::string body = blob(600 * 1024, 5);
  server.add_file("/fickle.bin", body);
  server.push_fault("/fickle.bin", test::Fault{});  // the probe is answered well ...
  server.set_standing_fault("/fickle.bin", test::Fault{.ignore_range = true});  // ... the pieces are not
  auto request = request_for("/fickle.bin", body);
  auto result = download_file(engine, request, cancel);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(test::read_file(request.path), body);
  auto last = server.recorded("/fickle.bin").back();
  EXPECT_EQ(last.header("Range"), "");
  EXPECT_EQ(partial_files(request.path.parent_path()), 0u);
}

TEST_F(Files, SegmentResumesAfterTheServerHangsUp) {
  auto engine = make_engine();
  const std::string body = blob(1024 * 1024, 6);
  server.add_file("/resume.bin", body);
  server.push_fault("/resume.bin", test::Fault{});
  server.push_fault("/resume.bin", test::Fault{.close_after = 10000});
  auto request = request_for("/resume.bin", body);
  auto result = download_file(engine, request, cancel);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(test::read_file(request.path), body);
  const auto chunk = plan_segments(body.size(), engine.tuning()).size;
  bool resumed = false;
  for (const auto& r : server.recorded("/resume.bin")) {
    auto range = range_of(r);
    if (range && range->first % chunk == 10000) {
      resumed = true;
      // The tag of the probe's answer vouches that the rest comes from the same file.
      EXPECT_EQ(r.header("If-Range"), server.etag("/resume.bin"));
    }
  }
  EXPECT_TRUE(resumed);
  EXPECT_EQ(engine.progress().retries.load(), 1u);
}

// The digest of a segmented file follows its complete part while pieces land in any order: a
// handler holds back the first piece until the last one has been asked for, so the rest is in
// before the first byte; a wrong byte anywhere is still caught.
TEST_F(Files, SegmentedDigestCoversPiecesInAnyOrder) {
  struct Row {
    const char* name;
    bool first_piece_last;
    std::optional<std::size_t> wrong_byte;  // an offset served wrong
  };
  const std::string body = blob(1024 * 1024 + 5, 12);
  const Row rows[] = {
      {"in order", false, std::nullopt},
      {"first piece last", true, std::nullopt},
      {"wrong in the first piece, which comes last", true, 100},
      {"wrong in a middle piece", false, body.size() / 2},
      {"wrong last byte", true, body.size() - 1},
  };
  int i = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto engine = make_engine();
    const auto plan = plan_segments(body.size(), engine.tuning());
    const std::uint64_t last_first = segment_range(plan, plan.count - 1)->first;
    std::string served = body;
    if (row.wrong_byte) served[*row.wrong_byte] ^= 0x5a;

    std::mutex mutex;
    std::condition_variable asked;
    bool last_asked = false;
    const std::string path = fmt::format("/order{}.bin", i++);
    server.add_handler("GET", path, [&](const httplib::Request& req, httplib::Response& res) {
      unsigned long long first = 0, last = 0;
      if (std::sscanf(req.get_header_value("Range").c_str(), "bytes=%llu-%llu", &first, &last) != 2) {
        res.status = 416;
        return;
      }
      {
        std::unique_lock lock(mutex);
        if (first == last_first) last_asked = true;
        asked.notify_all();
        // A guard against a hang, not a measured wait.
        if (row.first_piece_last && first == 0 && last > 0)
          asked.wait_for(lock, std::chrono::seconds(30), [&] { return last_asked; });
      }
      res.status = 206;
      res.set_header("ETag", "\"v1\"");
      res.set_header("Content-Range", fmt::format("bytes {}-{}/{}", first, last, served.size()));
      res.set_content(served.substr(first, last - first + 1), "application/octet-stream");
    });

    auto request = request_for(path, body);
    auto result = download_file(engine, request, cancel);
    EXPECT_EQ(partial_files(request.path.parent_path()), 0u);
    EXPECT_EQ(server.requests(path), 1 + plan.count);
    if (row.wrong_byte) {
      ASSERT_FALSE(result);
      EXPECT_THAT(result.error(), ::testing::HasSubstr("Downloaded size or SHA-1 does not match the manifest"));
      EXPECT_FALSE(std::filesystem::exists(request.path));
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(test::read_file(request.path), body);
    }
  }
}

TEST_F(Files, SingleStreamResumesOnlyWithAStrongTag) {
  auto engine = make_engine();
  for (auto tag : {test::ETag::strong, test::ETag::weak}) {
    const std::string path = tag == test::ETag::strong ? "/s.bin" : "/w.bin";
    const std::string body = blob(100000, 7);
    server.add_file(path, body, tag);
    server.push_fault(path, test::Fault{.close_after = 40000});
    auto request = request_for(path, body);
    auto result = download_file(engine, request, cancel);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::read_file(request.path), body);
    auto seen = server.recorded(path);
    ASSERT_EQ(seen.size(), 2u);
    if (tag == test::ETag::strong) {
      EXPECT_EQ(seen[1].header("Range"), "bytes=40000-99999");
      EXPECT_FALSE(seen[1].header("If-Range").empty());
    } else {
      EXPECT_EQ(seen[1].header("Range"), "");
    }
  }
}

TEST_F(Files, WrongBytesNeverReachTheDestination) {
  auto engine = make_engine();
  server.add_file("/jar", "the real jar");
  auto request = request_for("/jar", "the expected jar");
  request.size.reset();
  request.url += "?sig=abc";
  auto result = download_file(engine, request, cancel);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error(),
              ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/jar: Downloaded size or SHA-1 does not "
                                      "match the manifest \\(after [0-9]+\\.[0-9][0-9]s\\)"));
  EXPECT_FALSE(std::filesystem::exists(request.path));
  EXPECT_EQ(partial_files(request.path.parent_path()), 0u);
  EXPECT_EQ(engine.progress().failed.load(), 1u);

  // An old file stays as it was.
  test::write_file(request.path, "old");
  ASSERT_FALSE(download_file(engine, request, cancel));
  EXPECT_EQ(test::read_file(request.path), "old");
}

TEST_F(Files, ACorrectFileInPlaceIsNotFetched) {
  auto engine = make_engine();
  const std::string body = blob(1000, 8);
  server.add_file("/kept", body);
  auto request = request_for("/kept", body);
  test::write_file(request.path, body);
  // A digest written in capitals names the same file.
  std::transform(request.sha1.begin(), request.sha1.end(), request.sha1.begin(), ::toupper);
  ASSERT_TRUE(download_file(engine, request, cancel));
  EXPECT_EQ(server.total_requests(), 0u);

  test::write_file(request.path, "stale");
  ASSERT_TRUE(download_file(engine, request, cancel));
  EXPECT_EQ(test::read_file(request.path), body);
  EXPECT_EQ(server.total_requests(), 1u);
}

TEST_F(Files, MalformedDigestsAreRefusedBeforeAnythingElse) {
  auto engine = make_engine();
  server.add_file("/x", "x");
  const std::string good = digest::sha1_hex("x");
  for (std::string sha1 : {good.substr(0, 39), good + "0", "g" + good.substr(1), std::string()}) {
    auto request = request_for("/x", "x");
    request.sha1 = sha1;
    auto result = download_task(engine, request, cancel);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Artifact requires a 40-character SHA-1");
  }
  EXPECT_EQ(server.total_requests(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

TEST_F(Files, TwoDownloadsOfOneDestinationRunOneAfterTheOther) {
  auto engine = make_engine();
  const std::string body = blob(200000, 10);
  server.add_file("/same", body);
  server.set_standing_fault("/same", test::Fault{.slow_chunk = 50000, .slow_delay = milliseconds(20)});
  auto request = request_for("/same", body);
  std::expected<void, std::string> a, b;
  std::thread other([&] { a = download_file(engine, request, cancel); });
  b = download_file(engine, request, cancel);
  other.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_EQ(server.requests("/same"), 1u);
  EXPECT_EQ(test::read_file(request.path), body);
}

TEST_F(Files, StaleTemporaryFilesOfEndedProcessesAreSwept) {
  const auto folder = dir.path() / "sweep";
  std::filesystem::create_directories(folder / ".corvane-download-999999999-ab.part");
  const std::string mine = fmt::format(".corvane-download-{}-1f.part", ::getpid());
  struct Row {
    std::string name;
    bool removed;
  };
  const Row rows[] = {
      {".corvane-download-999999999-ab12.part", true},
      {".corvane-download-+999999998-0123456789abcdef.part", true},
      {mine, false},
      {".corvane-download-0-ab.part", false},
      {".corvane-download-4294967296-ab.part", false},
      {".corvane-download-999999999-0123456789abcdef0.part", false},
      {".corvane-download-999999999-.part", false},
      {".corvane-download-999999999-xy.part", false},
      {".corvane-download-999999999-ab.partial", false},
      {"corvane-download-999999999-ab.part", false},
  };
  for (const auto& row : rows) test::write_file(folder / row.name, "x");
  std::filesystem::create_symlink(folder / mine, folder / ".corvane-download-999999997-cd.part");
  sweep_stale_parts(folder);
  for (const auto& row : rows) EXPECT_EQ(!std::filesystem::exists(folder / row.name), row.removed) << row.name;
  EXPECT_TRUE(std::filesystem::is_directory(folder / ".corvane-download-999999999-ab.part"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / ".corvane-download-999999997-cd.part"));
  sweep_stale_parts(dir.path() / "missing");  // nothing to do, nothing thrown
}

TEST_F(Files, DestinationWithoutAFolderLandsInTheCurrentFolder) {
  auto engine = make_engine();
  server.add_file("/here", "here");
  auto request = request_for("/here", "here");
  request.path = "landed.txt";
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto result = download_file(engine, request, cancel);
  std::filesystem::current_path(previous);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(test::read_file(dir.path() / "landed.txt"), "here");
}

// --- batches ---------------------------------------------------------------------------------

class Batches : public EngineTest {
 protected:
  std::vector<DownloadRequest> files(int count, std::size_t size, const std::string& prefix) {
    std::vector<DownloadRequest> out;
    for (int i = 0; i < count; ++i) {
      const std::string path = fmt::format("/{}/{}.bin", prefix, i), body = blob(size, i + 100);
      server.add_file(path, body);
      auto r = request_for(path, body);
      r.path = dir.path() / prefix / fmt::format("{}.bin", i);
      out.push_back(r);
    }
    return out;
  }
};

TEST_F(Batches, EveryFileArrivesAndCounts) {
  auto engine = make_engine();
  auto requests = files(40, 5000, "all");
  std::vector<std::string> lines;
  auto result = download_batch(engine, requests, [&](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(result) << result.error();
  for (const auto& r : requests) EXPECT_TRUE(std::filesystem::exists(r.path));
  EXPECT_EQ(engine.progress().files_total.load(), 40u);
  EXPECT_EQ(engine.progress().complete.load(), 40u);
  EXPECT_EQ(engine.progress().bytes_complete.load(), 40u * 5000);
  EXPECT_TRUE(lines.empty());  // the clock did not move a second

  // Again: everything is in place, nothing is fetched.
  server.reset_counters();
  ASSERT_TRUE(download_batch(engine, requests, {}));
  EXPECT_EQ(server.total_requests(), 0u);
  EXPECT_EQ(engine.progress().complete.load(), 80u);

  EXPECT_TRUE(download_batch(engine, {}, [&](const std::string&) { ADD_FAILURE(); }));
}

TEST_F(Batches, LaterBatchesRunAfterTheWorkersRetired) {
  auto engine = make_engine();
  // Many short jobs: finishing workers take jobs meant for woken idle ones.
  ASSERT_TRUE(run_batch(engine, files(400, 300, "before"), true, cancel));
  // Quiet past the idle time, on the clock: every worker ends.
  while (download_runtime().threads() > 0) {
    manual.advance(std::chrono::seconds(11));
    std::this_thread::yield();
  }
  auto result = run_batch(engine, files(1, 300, "after"), true, cancel);
  ASSERT_TRUE(result) << result.error();
  // A segmented file runs its pieces on the workers as well.
  const std::string body = blob(1024 * 1024, 3);
  server.add_file("/after/big.bin", body);
  auto big = request_for("/after/big.bin", body);
  ASSERT_TRUE(download_file(engine, big, cancel));
  EXPECT_EQ(test::read_file(big.path), body);
}

TEST_F(Batches, FirstFailureEndsTheBatchOrIsReportedAtTheEnd) {
  auto engine = make_engine();
  auto requests = files(6, 2000, "mixed");
  server.set_standing_fault("/mixed/2.bin", test::Fault{.status = 404});
  auto all = run_batch(engine, requests, false, cancel);
  ASSERT_FALSE(all);
  EXPECT_TRUE(all.error().starts_with(requests[2].url + ": " + requests[2].url + " answered 404 Not Found (after "))
      << all.error();
  for (std::size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(std::filesystem::exists(requests[i].path), i != 2) << i;
  EXPECT_EQ(engine.progress().failed.load(), 1u);
  EXPECT_EQ(engine.progress().complete.load(), 5u);
}

TEST_F(Batches, FilesInFlightStayWithinTheTuning) {
  auto tuning = testing::small_tuning();
  tuning.files = 3;
  auto engine = make_engine(tuning);
  auto requests = files(12, 40000, "limited");
  for (const auto& r : requests)
    server.set_standing_fault("/limited/" + r.path.filename().string(),
                              test::Fault{.slow_chunk = 10000, .slow_delay = milliseconds(10)});
  ASSERT_TRUE(run_batch(engine, requests, true, cancel));
  EXPECT_LE(server.max_concurrent_total(), 3u);
  EXPECT_GE(server.max_concurrent_total(), 2u);
}

TEST_F(Batches, CancelEndsEveryJobAndLeavesNoPartialFile) {
  auto engine = make_engine();
  auto requests = files(8, 400000, "cancelled");
  for (const auto& r : requests)
    server.set_standing_fault("/cancelled/" + r.path.filename().string(),
                              test::Fault{.slow_chunk = 4000, .slow_delay = milliseconds(20)});
  std::chrono::steady_clock::time_point cancelled_at;
  std::thread canceller([&] {
    std::this_thread::sleep_for(milliseconds(300));
    cancelled_at = std::chrono::steady_clock::now();
    cancel = true;
  });
  auto result = download_batch(engine, requests, {}, cancel);
  const auto returned_at = std::chrono::steady_clock::now();
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), cancel_text);
  // Every wait looks at the flag each 25 ms; the rest is the sanitizers' and a busy machine's share.
  EXPECT_LT(returned_at - cancelled_at, milliseconds(500));
  EXPECT_EQ(partial_files(dir.path() / "cancelled"), 0u);
  for (const auto& r : requests) EXPECT_FALSE(std::filesystem::exists(r.path));
  EXPECT_EQ(engine.progress().active.load(), 0u);
}

TEST_F(Batches, CancelOfOneFileGivesTheBareCancelText) {
  auto engine = make_engine();
  const std::string body = blob(400000, 11);
  server.add_file("/one", body);
  server.set_standing_fault("/one", test::Fault{.slow_chunk = 4000, .slow_delay = milliseconds(20)});
  auto request = request_for("/one", body);
  std::thread canceller([&] {
    std::this_thread::sleep_for(milliseconds(200));
    cancel = true;
  });
  auto result = download_file(engine, request, cancel);
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), cancel_text);
  EXPECT_EQ(partial_files(request.path.parent_path()), 0u);
  EXPECT_FALSE(std::filesystem::exists(request.path));
}

TEST_F(Batches, TwoListsSideBySide) {
  auto engine = make_engine();
  auto game = files(5, 3000, "game");
  auto assets = files(5, 3000, "assets");
  server.set_standing_fault("/assets/1.bin", test::Fault{.status = 404});
  auto both = download_two_blocking(engine, game, assets, cancel, {});
  ASSERT_TRUE(both) << both.error();
  ASSERT_TRUE(both->has_value());
  EXPECT_TRUE((*both)->find("/assets/1.bin answered 404") != std::string::npos);
  for (const auto& r : game) EXPECT_TRUE(std::filesystem::exists(r.path));

  server.set_standing_fault("/game/0.bin", test::Fault{.status = 500});
  std::filesystem::remove(game[0].path);
  auto first_failed = download_two_blocking(engine, game, assets, cancel, {});
  ASSERT_FALSE(first_failed);
  EXPECT_TRUE(first_failed.error().find("/game/0.bin answered 500") != std::string::npos);
}

TEST_F(Batches, ProgressLineOnceASecond) {
  auto engine = make_engine();
  auto requests = files(3, 1000, "ticks");
  for (const auto& r : requests)
    server.set_standing_fault("/ticks/" + r.path.filename().string(),
                              test::Fault{.slow_chunk = 500, .slow_delay = milliseconds(100)});
  std::vector<std::string> lines;
  std::atomic<bool> stop_clock{false};
  std::thread ticker([&] {
    while (!stop_clock) {
      manual.advance(std::chrono::milliseconds(500));
      std::this_thread::sleep_for(milliseconds(50));
    }
  });
  auto result = download_batch(engine, requests, [&](const std::string& line) { lines.push_back(line); });
  stop_clock = true;
  ticker.join();
  ASSERT_TRUE(result) << result.error();
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines)
    EXPECT_THAT(line, ::testing::MatchesRegex("[0-9]+ files complete, [0-9]+ active, [0-9]+ pending; "
                                              "[0-9]+\\.[0-9][0-9] MiB/s; [0-9]+/3000 bytes"));
}

TEST_F(Batches, ProgressCountersAndSnapshot) {
  auto engine = make_engine();
  auto& p = engine.progress();
  EXPECT_FALSE(progress_stats());  // nothing active or pending
  p.files_total = 10;
  p.active = 2;
  p.complete = 5;
  p.failed = 1;
  p.bytes_received = 3 * 1048576;
  auto stats = progress_stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->pending, 2u);
  EXPECT_GT(stats->speed, 0.0);
  EXPECT_EQ(progress_snapshot(), (std::pair<std::uint64_t, std::uint64_t>{5, 10}));
  EXPECT_TRUE(progress_line(p).starts_with("5 files complete, 2 active, 2 pending; ")) << progress_line(p);

  p.files_total = 3;
  p.active = 0;
  EXPECT_FALSE(progress_stats());  // pending never below 0
  auto& counts = file_count_progress();
  EXPECT_FALSE(progress_snapshot());
  counts.total = 4;
  counts.done = 6;
  EXPECT_EQ(progress_snapshot(), (std::pair<std::uint64_t, std::uint64_t>{4, 4}));
  counts.total = 0;
  counts.done = 0;

  // A copy with its own record: the old record is no longer the current one.
  auto fresh = new_progress(engine);
  fresh.progress().files_total = 1;
  EXPECT_EQ(progress_snapshot(), (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
}

TEST_F(Batches, DocumentsOfTheSharedEngineReportIntoTheCurrentRecord) {
  server.add_file("/doc", "document");
  auto shared = shared_client();
  ASSERT_TRUE(shared) << shared.error();
  auto run = new_progress(*shared);
  auto body = fetch_bytes(server.url("/doc"));
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, "document");
  EXPECT_EQ(run.progress().bytes_received.load(), 8u);
  EXPECT_EQ(run.progress().files_total.load(), 0u);
  auto got = get_bytes(*shared, server.url("/doc"), cancel_flag());
  ASSERT_TRUE(got);
}

}  // namespace
}  // namespace corvane::downloads

#include "downloads/internal.hpp"

namespace corvane::downloads {
namespace {

TEST(EngineThreads, BlockingEntryOnAnEngineThreadIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto engine = new_engine(DownloadTuning{});
        std::atomic<bool> done{false};
        download_runtime().spawn([&] {
          (void)get_bytes(*engine, "http://127.0.0.1:1/", never_cancelled());
          done = true;
        });
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      },
      "blocking download entry");
}

}  // namespace
}  // namespace corvane::downloads
