// One block of folder listing records from any bytes: never a read outside the block.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/folder_listing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the block's size, so the address sanitizer sees any read past it.
  std::vector<std::uint8_t> block(data, data + size);
  (void)corvane::storage::parse_folder_listing(block.data(), block.size());
  return 0;
}
