#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::backend {

using PublicKey = std::array<unsigned char, 32>;

// Standard base64 (RFC 4648 alphabet, `=` padding required); anything else is refused,
// including stray white space and non-zero bits in the padding.
std::expected<std::string, std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

// A list of Ed25519 public keys, one base64 key a line; blank lines and `#` lines are
// comments. One bad line spoils the whole list.
std::expected<std::vector<PublicKey>, std::string> parse_key_lines(std::string_view text);

// True when some line of `signatures`, trimmed and base64-decoded, is an Ed25519 signature
// of `message` under some key.
bool verify_signature_lines(std::string_view message, std::string_view signatures, const std::vector<PublicKey>& keys);

// Lines of "digest, two spaces, name"; empty when any line is malformed.
std::vector<std::pair<std::string, std::string>> parse_checksum_lines(std::string_view text);

std::string sha256_hex(std::string_view bytes);


}  // namespace corvane::backend
