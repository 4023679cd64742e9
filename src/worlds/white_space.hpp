#pragma once

// Trimming by Unicode's White_Space property (what the game's own names are trimmed by),
// not only ASCII blanks. The text is valid UTF-8.

#include <string_view>

#include "corvane/base/text.hpp"

namespace corvane::worlds {

// Without white space (and full stops, when asked) at both ends.
inline std::string_view trim_white_space(std::string_view text, bool and_full_stops = false) {
  auto trimmed = [&](char32_t c) { return corvane::text::is_white_space(c) || (and_full_stops && c == '.'); };
  std::size_t begin = 0, end = 0;
  bool any = false;
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    const auto step = corvane::text::decode_utf8(text.substr(i));
    length = step.length;
    if (trimmed(step.code_point)) continue;
    if (!any) begin = i;
    any = true;
    end = i + length;
  }
  return any ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace corvane::worlds
