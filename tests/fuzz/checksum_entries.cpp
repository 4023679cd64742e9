// A release's SHA256SUMS: every entry a lower-case digest and a file name that is not blank.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/signatures.hpp"
#include "corvane/base/assert.hpp"
#include "corvane/base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  auto entries = backend::parse_checksum_entries(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!entries) return 0;
  for (const auto& e : *entries) {
    CORVANE_ASSERT(e.sha256.size() == 64 && text::all_hex(e.sha256, text::HexCase::lower),
                   "a digest not in lower case");
    CORVANE_ASSERT(!text::trim(e.file).empty() && e.file.find('\n') == std::string::npos, "a blank or split name");
  }
  return 0;
}
