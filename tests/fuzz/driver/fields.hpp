#pragma once

// Inputs of targets that take several texts: the texts one after another, each ended by a
// zero byte (the last one may end with the input instead).

#include <string_view>

namespace corvane::fuzz {

// The text up to the next zero byte, taken off the front of `rest`.
inline std::string_view next_field(std::string_view& rest) {
  const auto end = rest.find('\0');
  const auto field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return field;
}

}  // namespace corvane::fuzz
