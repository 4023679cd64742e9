// The records a ported or installed pack leaves in its folder, read from any bytes: never a
// crash, and whatever reads writes back to a text that reads to the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "corvane/base/json_record.hpp"
#include "instances/packs.hpp"
#include "port_pack/port_pack.hpp"

namespace {

template <class T>
void round_trip(std::string_view text, std::expected<T, std::string> (*parse)(std::string_view)) {
  using namespace corvane;
  auto first = parse(text);
  if (!first) return;
  auto written = json::pretty(json::encode(*first));
  auto again = parse(written);
  CORVANE_ASSERT(again.has_value(), "a written pack record does not read back");
  CORVANE_ASSERT(json::pretty(json::encode(*again)) == written, "a pack record changes when written twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip(text, port_pack::parse_pack);
  round_trip(text, port_pack::parse_staging_report);
  round_trip(text, port_pack::parse_coverage);
  round_trip(text, port_pack::parse_inventory);
  round_trip(text, instances::parse_pack_record);
  return 0;
}
