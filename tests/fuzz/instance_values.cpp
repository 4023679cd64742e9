// The values the instance commands read from typed words: a window size and the launch
// hooks' environment text. The input is the text; an environment that reads must be written
// back to a text that reads to the same variables.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cli/instance_commands.hpp"
#include "launch/environment.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto size_read = corvane::cli::parse_window_size(text); size_read && *size_read) {
    for (auto side : **size_read)
      if (side < 1 || side > 16384) std::abort();
  }
  if (auto env = corvane::launch::parse_environment(text)) {
    auto again = corvane::launch::parse_environment(corvane::launch::join_with_spaces(*env));
    if (!again || *again != *env) std::abort();
  }
  return 0;
}
