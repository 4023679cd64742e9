// instances.json as a user or another launcher version may leave it: whatever reads, the
// writer's text reads back to the same text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "instances/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto store = instances::parse_store(text);
  if (!store) return 0;
  const auto written = instances::serialize_store(*store);
  auto again = instances::parse_store(written);
  CORVANE_ASSERT(again.has_value(), "the writer's text does not read back");
  CORVANE_ASSERT(instances::serialize_store(*again) == written, "the writer's text reads back to other values");
  for (const auto& [key, meta] : again->instances)
    CORVANE_ASSERT(meta.unreadable.has_value() == store->instances.at(key).unreadable.has_value(),
                   "a record changed between readable and unreadable");
  return 0;
}
