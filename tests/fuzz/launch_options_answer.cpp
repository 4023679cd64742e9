// The Corvane client's launch options in its "--launch-api" answer: any bytes are read without a
// crash or a deep recursion.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launch/run_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)corvane::launch::answer_enforces_developer_single_player(text);
  return 0;
}
