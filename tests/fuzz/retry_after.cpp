// A server's Retry-After value, in seconds or as an HTTP date, against a fixed now.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "downloads/downloads.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // 2026-12-17 12:00:00 UTC
  const Clock::WallTime now{std::chrono::seconds(1797508800)};
  const auto wait = downloads::parse_retry_after(text, now);
  CORVANE_ASSERT(wait >= std::chrono::milliseconds(0) && wait <= std::chrono::milliseconds(60000),
                 "a Retry-After wait outside 0 to 60 s");
  return 0;
}
