#include "launch/launch.hpp"

#include <cstdint>
#include <optional>

#include "corvane/base/text.hpp"

namespace corvane::launch {

namespace {

// Decodes one UTF-8 character at `i`. Bytes that are no valid UTF-8 stand for themselves
// (U+FFFD): an overlong form of a quote or a space must not act as one.
std::uint32_t next_char(std::string_view s, std::size_t i, std::size_t& length) {
  const auto step = corvane::text::decode_utf8(s.substr(i));
  length = step.length;
  return step.code_point;
}

}  // namespace

std::vector<std::string> split_command_words(std::string_view text) {
  enum class Mode { outside, single, double_ };
  std::vector<std::string> words;
  std::optional<std::string> word;
  Mode mode = Mode::outside;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 1;
    std::uint32_t c = next_char(text, i, len);
    std::string_view piece = text.substr(i, len);
    i += len;
    switch (mode) {
      case Mode::outside:
        if (corvane::text::is_white_space(c)) {
          if (word) words.push_back(std::move(*word));
          word.reset();
        } else if (c == '\'' || c == '"') {
          if (!word) word.emplace();
          mode = c == '\'' ? Mode::single : Mode::double_;
        } else if (c == '\\') {
          if (i < text.size()) {
            std::size_t next_len = 1;
            next_char(text, i, next_len);
            if (!word) word.emplace();
            *word += text.substr(i, next_len);
            i += next_len;
          }
        } else {
          if (!word) word.emplace();
          *word += piece;
        }
        break;
      case Mode::single:
        if (c == '\'')
          mode = Mode::outside;
        else
          *word += piece;
        break;
      case Mode::double_:
        if (c == '"') {
          mode = Mode::outside;
        } else if (c == '\\') {
          if (i >= text.size()) {
            *word += '\\';
          } else if (text[i] == '"' || text[i] == '\\') {
            *word += text[i];
            ++i;
          } else {
            *word += '\\';
          }
        } else {
          *word += piece;
        }
        break;
    }
  }
  if (word) words.push_back(std::move(*word));
  return words;
}

}  // namespace corvane::launch
