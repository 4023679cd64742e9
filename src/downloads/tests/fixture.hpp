#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>

#include "corvane/base/clock.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"
#include "downloads/downloads.hpp"

namespace corvane::downloads::testing {

// Bytes that differ at every offset, so a piece written at the wrong place shows.
inline std::string blob(std::size_t size, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

inline DownloadTuning small_tuning() {
  DownloadTuning t;
  t.threshold = 256 * 1024;
  t.minimum_segment = 64 * 1024;
  t.segments = 4;
  t.retries = 3;
  return t;
}

// A local server, a folder for destinations, a clock that waits at once, and an engine.
class EngineTest : public ::testing::Test {
 protected:
  DownloadEngine make_engine(DownloadTuning tuning = small_tuning()) {
    auto engine = new_engine(tuning);
    EXPECT_TRUE(engine.has_value());
    return *engine;
  }

  DownloadRequest request_for(const std::string& path, const std::string& body, bool with_size = true) {
    DownloadRequest r;
    if (with_size) r.size = body.size();
    r.url = server.url(path);
    r.path = dir.path() / "out" / std::filesystem::path(path).filename();
    r.sha1 = digest::sha1_hex(body);
    return r;
  }

  // The waits made through the clock, added up.
  Clock::Duration waited() const {
    auto sleeps = manual.sleeps();
    return std::accumulate(sleeps.begin(), sleeps.end(), Clock::Duration{});
  }

  // Partial files left in a folder.
  static std::size_t partial_files(const std::filesystem::path& folder) {
    std::size_t n = 0;
    if (!std::filesystem::exists(folder)) return 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().filename().string().starts_with(".corvane-download-")) ++n;
    return n;
  }

  ManualClock manual;
  ScopedClock scoped{manual};
  test::TempDir dir;
  test::TestServer server;
  std::atomic<bool> cancel{false};
};

}  // namespace corvane::downloads::testing
