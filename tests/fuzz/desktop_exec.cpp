// A desktop entry's Exec value from any bytes: read or refused, never a read past the text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "shortcut/private_window.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string exec(reinterpret_cast<const char*>(data), size);
  if (auto command = corvane::private_window::program_from_command(exec)) (void)command->program.size();
  (void)corvane::private_window::browser_kind_from_prog_id(exec);
  return 0;
}
