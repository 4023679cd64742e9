// Mojang's version list as the service (or the kept copy) gives it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "minecraft_versions/minecraft_versions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto list = minecraft_versions::parse_version_list(text);
  if (!list) return 0;
  for (const auto& entry : list->versions)
    CORVANE_ASSERT(!minecraft_versions::to_string(entry.kind).empty(), "a version entry without a kind");
  return 0;
}
