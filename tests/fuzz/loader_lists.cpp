// The mod loaders' answers: a Fabric or Quilt loader list, a repository's Maven metadata, a
// ".sha1" companion file and the Maven coordinates that profiles name.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "loaders/loaders.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto list = loaders::parse_loader_version_list(text)) {
    for (std::size_t i = 1; i < list->size(); ++i)
      CORVANE_ASSERT(!loaders::newer_version((*list)[i].version, (*list)[i - 1].version), "a list out of order");
  }
  (void)loaders::metadata_versions(text, "fuzz");
  CORVANE_ASSERT(loaders::first_word(text).size() <= 3 * text.size(), "a word longer than its text");
  if (auto path = loaders::maven_path(text)) CORVANE_ASSERT(!path->empty(), "an empty Maven path");
  return 0;
}
