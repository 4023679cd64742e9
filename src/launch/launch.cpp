#include "launch/launch.hpp"

#include <cstdint>
#include <optional>

#include "corvane/base/text.hpp"

namespace corvane::launch {

namespace {

// Decodes one UTF-8 character at `i`; malformed bytes count as one character each.
std::uint32_t next_char(std::string_view s, std::size_t& i, std::size_t& length) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (i + n > s.size()) n = 1;
  std::uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      n = 1;
      cp = c;
      break;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  length = n;
  return cp;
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
