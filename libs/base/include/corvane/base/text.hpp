#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::text {

// Without leading and trailing ASCII white space (space, tab, line feed, carriage return, form feed,
// vertical tab).
std::string_view trim(std::string_view text);

// ASCII letters lower-cased; every other byte as it is.
std::string ascii_lower(std::string_view text);

// An unsigned decimal number: an optional "+" then ASCII digits, without overflow; none for anything else.
std::optional<std::uint64_t> parse_u64(std::string_view text);

enum class HexCase { lower, any };
// Every byte a hexadecimal digit (lower-case ones only, or either case); true for "".
bool all_hex(std::string_view text, HexCase letters);

// The pieces between separators, empty ones kept: "a..b" gives "a", "", "b"; "" gives one "".
std::vector<std::string_view> split(std::string_view text, char separator);

// One step of strict UTF-8 decoding at the start of `text` (not empty): the code point and the
// bytes it takes. A broken sequence is not valid and takes its lead byte and the continuation
// bytes read before the fault, so a reader can show it as one U+FFFD.
struct Utf8Step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
Utf8Step decode_utf8(std::string_view text);
// The UTF-8 bytes of a code point, appended.
void append_utf8(std::string& out, char32_t code_point);

// Query-safe text: ASCII letters, digits and "+-.@_" kept, every other byte as "%XX" (upper
// case). The mod catalogue and the release download addresses write names this way.
std::string percent_encode_query(std::string_view text);

// Unicode's White_Space property (ASCII blanks, NEL, no-break and the other Unicode spaces).
bool is_white_space(char32_t c);
// Without White_Space characters at either end; a broken UTF-8 sequence counts as text.
std::string_view trim_white_space(std::string_view text);
// The words between runs of White_Space characters; no quoting, no empty words.
std::vector<std::string> white_space_words(std::string_view text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view text);
// The text with every byte that does not begin a valid sequence (by the rule above)
// replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace corvane::text
