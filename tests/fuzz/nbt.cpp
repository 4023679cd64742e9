// The NBT reader on any bytes; what it reads must write back within the bytes it came
// from and read back to the same tree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "corvane/core/nbt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::nbt;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto read = read_root(input, standard_limits);
  if (!read) return 0;
  CORVANE_ASSERT(read->consumed <= size, "the reader went past its input");
  const NbtLimits within{read->consumed, standard_limits.nodes, standard_limits.depth};
  auto written = write_root(read->root, within);
  CORVANE_ASSERT(written.has_value(), to_string(written.error()).c_str());
  auto again = read_root(*written, standard_limits);
  CORVANE_ASSERT(again.has_value(), to_string(again.error()).c_str());
  CORVANE_ASSERT(again->consumed == written->size(), "the document written has bytes after its root");
  CORVANE_ASSERT(again->root == read->root, "a document changed through a write and a read");
  return 0;
}
