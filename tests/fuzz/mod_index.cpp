// The mod registry's index document, from any bytes: the head and the whole document are read
// without a crash, and a document that reads has a head that reads with the same schema.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "mod_package/index.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto head = index::read_head(text);
  auto whole = index::read_index(text);
  if (whole) {
    CORVANE_ASSERT(head.has_value(), "a document that reads has a head that reads");
    CORVANE_ASSERT(*head == whole->schema, "the head and the document disagree on the schema");
  }
  return 0;
}
