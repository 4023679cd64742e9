#pragma once

// The gzip layer of the game's files (level.dat and the like).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::gzip {

// One gzip member at the given zlib level (0-9).
std::string compress(std::string_view bytes, int level);

// The first gzip member's data, of which at most `limit` bytes are taken (the rest is not
// read); nothing when the bytes are not gzip or the member ends early.
std::optional<std::string> decompress(std::string_view bytes, std::size_t limit);

}  // namespace corvane::gzip
