// level.dat on any bytes: gzip or plain NBT within the caps, never a crash, and whatever
// reads is a tree the NBT writer can write back.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "worlds/worlds_page.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto root = worlds_page::parse_level_dat(input);
  if (!root) return 0;
  auto written = nbt::write_root({nbt::Units(), *root}, nbt::standard_limits);
  CORVANE_ASSERT(written.has_value(), "a level that reads could not be written back");
  return 0;
}
