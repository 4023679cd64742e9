// An outbox file of the telemetry queue (the game client writes them too), from any bytes. An
// item that reads is written compactly and must read back as the same item.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "telemetry/telemetry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto item = telemetry::parse_item(text);
  if (!item) return 0;
  const std::string compact = item->compact();
  auto again = telemetry::parse_item(compact);
  CORVANE_ASSERT(again.has_value(), "a written item does not read");
  CORVANE_ASSERT(again->compact() == compact, "an item changed through a write and a read");
  return 0;
}
