// Texts a player types for an instance: the icon, the memory amount, the name a folder is
// made from and a comma-separated tools list. The input is the text, then (after a zero
// byte) the word looked for in it.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "driver/fields.hpp"
#include "instances/before_play.hpp"
#include "instances/instance_icons.hpp"
#include "instances/make.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const auto text = fuzz::next_field(rest);
  const auto word = fuzz::next_field(rest);

  if (auto icon = instance_icons::parse_icon_text(text)) {
    auto again = instance_icons::parse_icon_text(icon->text);
    CORVANE_ASSERT(again && *again == *icon, "a parsed icon does not read back as itself");
  }
  auto memory = instances::parse_memory(text);
  if (memory.kind == instances::MemoryAnswer::Kind::amount) {
    CORVANE_ASSERT(instances::parse_memory(fmt::format("{}m", memory.mebibytes)) == memory,
                   "an amount does not read back as itself");
  }
  auto folder = instances::folder_name_of(text);
  CORVANE_ASSERT(!folder.empty() && folder.front() != '-' && folder.back() != '-', "a folder name with a loose dash");
  for (char c : folder) {
    CORVANE_ASSERT((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-', "a folder name with another sign");
  }
  (void)instances::list_has_word(text, word);
  return 0;
}
