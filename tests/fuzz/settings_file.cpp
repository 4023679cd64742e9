// settings.json as start-up reads it, from any bytes. Settings that parse are saved and read
// again as the program would, and must come back unchanged.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "backend/settings_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = settings_file::parse_settings(text);
  if (!settings) return 0;
  std::string saved;
  try {
    saved = settings_file::serialize(*settings);
  } catch (const std::exception&) {
    return 0;  // the save refuses with that error
  }
  auto again = settings_file::parse_settings(saved);
  CORVANE_ASSERT(again.has_value(), again.error().c_str());
  CORVANE_ASSERT(*again == *settings, "settings changed through a save and a load");
  return 0;
}
