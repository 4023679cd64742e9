// Release notes as GitHub serves them, turned into plain text and a summary line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/release_notes.hpp"
#include "corvane/base/assert.hpp"
#include "corvane/base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view notes(reinterpret_cast<const char*>(data), size);
  auto text = release_notes::plain_text(notes);
  CORVANE_ASSERT(!text.empty() && text.back() == '\n' && (text.size() == 1 || text[text.size() - 2] != '\n'),
                 "plain text not ending in exactly one line feed");
  if (auto summary = release_notes::summary_line(notes))
    CORVANE_ASSERT(summary->find('\n') == std::string::npos && summary->size() <= 140 * 4 + 3,
                   "a summary of many lines");
  return 0;
}
