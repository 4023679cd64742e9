#pragma once

#include <array>
#include <optional>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/release_tags.hpp"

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

// ---------------------------------------------------------------------------------------------
// Signed game releases

// The maker's release repository; the built-in keys and pre-signing digests belong to it only.
inline constexpr std::string_view release_repository = "corvane/corvane";

struct ChecksumEntry {
  std::string file;    // as written in SHA256SUMS
  std::string sha256;  // lower case
  bool operator==(const ChecksumEntry&) const = default;
};

// The lines of a release's SHA256SUMS: 64 hex digits (either case), one space, an optional
// second space or "*", then the file name. A bad line refuses the whole file with
// "SHA256SUMS: {line} is not `<sha256>  <file>`".
std::expected<std::vector<ChecksumEntry>, std::string> parse_checksum_entries(std::string_view text);

// The keys built in for `repository` (empty for any other repository, or when the built-in
// list does not parse). Test builds take CORVANE_TEST_RELEASE_KEY_FILE instead when it is set.
std::vector<PublicKey> release_keys_for(std::string_view repository);
// The digest of an archive published before signing began, for the maker's repository.
std::optional<std::string> presigning_digest(std::string_view repository, std::string_view tag,
                                             std::string_view archive);

// Checks the signature of "corvane release {tag}\n" + the SHA256SUMS bytes, then parses them.
std::expected<std::vector<ChecksumEntry>, std::string> verify_signed_checksums(std::string_view tag,
                                                                               std::string_view sums,
                                                                               std::string_view signature,
                                                                               const std::vector<PublicKey>& keys);
// The signed digest of `archive` in the release `tag`; refused when a file is absent.
std::expected<std::string, std::string> require_signed_release(std::string_view tag, std::string_view archive,
                                                                const std::optional<std::string>& sums,
                                                                const std::optional<std::string>& signature,
                                                                const std::vector<PublicKey>& keys);
// The gate of a stable install: Nightly, snapshot and SDK tags are refused before the
// signature is looked at.
std::expected<std::string, std::string> install_gate(std::string_view tag, std::string_view archive,
                                                     const std::optional<std::string>& sums,
                                                     const std::optional<std::string>& signature,
                                                     const std::vector<PublicKey>& keys);
// A Nightly or snapshot build under its dated name, checked against SHA256SUMS.v2.sig.
std::expected<std::string, std::string> dated_build_signed_checksum(ReleaseChannel channel, std::string_view name,
                                                                    std::string_view archive,
                                                                    const std::optional<std::string>& sums,
                                                                    const std::optional<std::string>& signature,
                                                                    const std::vector<PublicKey>& keys);
// Success when the computed digest equals the signed one, ignoring ASCII case.
std::expected<void, std::string> check_signed_checksum(std::string_view label, std::string_view signed_digest,
                                                       std::string_view computed);


}  // namespace corvane::backend
