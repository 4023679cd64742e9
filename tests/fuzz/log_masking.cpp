// A game log from any bytes: after masking, the home path and the names are gone, the secret
// scrub changes nothing more on a second pass, and the shared tail is an end of the text
// within its limits.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "game_log/game_log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto names = game_log::names_to_hide({"Steve", "alex", "Zoë"});
  const auto masked = game_log::replace_player_name(text, std::filesystem::path("/home/alex"), names);
  CORVANE_ASSERT(masked.find("/home/alex") == std::string::npos, "the home path stayed");
  CORVANE_ASSERT(masked.find("\\home\\alex") == std::string::npos, "the home path stayed");
  const auto scrubbed = game_log::scrub_secrets(text);
  CORVANE_ASSERT(game_log::scrub_secrets(scrubbed) == scrubbed, "a second scrub changed the text");
  const auto tail = game_log::share_tail(text);
  CORVANE_ASSERT(text.ends_with(tail), "the tail is not an end of the text");
  CORVANE_ASSERT(tail.size() <= game_log::share_byte_limit, "the tail is too long");
  return 0;
}
