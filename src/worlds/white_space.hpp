#pragma once

// Trimming by Unicode's White_Space property (what the game's own names are trimmed by),
// not only ASCII blanks. The text is valid UTF-8.

#include <cstdint>
#include <string_view>

namespace corvane::worlds {

inline bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at `i` and its length in bytes.
inline std::uint32_t code_point_at(std::string_view text, std::size_t i, std::size_t& length) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[k])); };
  std::uint32_t b = byte(i);
  length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + length > text.size()) {
    length = 1;
    return b;
  }
  if (length == 1) return b;
  std::uint32_t c = b & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
  return c;
}

// Without white space (and full stops, when asked) at both ends.
inline std::string_view trim_white_space(std::string_view text, bool and_full_stops = false) {
  auto trimmed = [&](std::uint32_t c) { return is_white_space(c) || (and_full_stops && c == '.'); };
  std::size_t begin = 0, end = 0;
  bool any = false;
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    std::uint32_t c = code_point_at(text, i, length);
    if (trimmed(c)) continue;
    if (!any) begin = i;
    any = true;
    end = i + length;
  }
  return any ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace corvane::worlds
