#include "backend/signatures.hpp"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

#include "corvane/base/digest.hpp"
#include <fmt/format.h>
#include "corvane/base/files.hpp"
#include "corvane/base/test_hooks.hpp"
#include "corvane/base/text.hpp"

namespace corvane::backend {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  auto at = alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool verify_one(std::string_view message, std::string_view signature, const PublicKey& key) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected("Invalid input length.");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::unexpected(fmt::format("Invalid padding at offset {}.", i + k));
      v[k] = sextet(c);
      if (v[k] < 0) return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", static_cast<int>(static_cast<unsigned char>(c)), i + k));
    }
    unsigned bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((bits >> 16) & 0xff));
    if (pad < 2) out.push_back(static_cast<char>((bits >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(bits & 0xff));
    // Bits under the padding must be zero, so each text has one decoding.
    if ((pad == 1 && (bits & 0xff) != 0) || (pad == 2 && (bits & 0xffff) != 0))
      return std::unexpected(fmt::format("Invalid last symbol at offset {}.", i + 3 - pad));
  }
  return out;
}

std::string encode_base64(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned b0 = static_cast<unsigned char>(bytes[i]);
    unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    unsigned bits = (b0 << 16) | (b1 << 8) | b2;
    out.push_back(alphabet[(bits >> 18) & 63]);
    out.push_back(alphabet[(bits >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? alphabet[(bits >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? alphabet[bits & 63] : '=');
  }
  return out;
}

std::expected<std::vector<PublicKey>, std::string> parse_key_lines(std::string_view text) {
  std::vector<PublicKey> keys;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text::trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    auto bytes = decode_base64(line);
    if (!bytes) return std::unexpected(fmt::format("{}: not base64 ({})", line, bytes.error()));
    if (bytes->size() != 32) return std::unexpected(fmt::format("{}: not a 32-byte Ed25519 public key", line));
    PublicKey key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    keys.push_back(key);
  }
  return keys;
}

bool verify_signature_lines(std::string_view message, std::string_view signatures, const std::vector<PublicKey>& keys) {
  while (!signatures.empty()) {
    auto end = signatures.find('\n');
    std::string_view line = text::trim(signatures.substr(0, end));
    signatures = end == std::string_view::npos ? std::string_view{} : signatures.substr(end + 1);
    auto signature = decode_base64(line);
    if (!signature || line.empty()) continue;
    for (const auto& key : keys)
      if (verify_one(message, *signature, key)) return true;
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> parse_checksum_lines(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() < 67 || line.substr(64, 2) != "  " || !text::all_hex(line.substr(0, 64), text::HexCase::lower)) return {};
    out.emplace_back(std::string(line.substr(0, 64)), std::string(line.substr(66)));
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) { return digest::sha256_hex(bytes); }

namespace {

constexpr std::string_view built_in_keys =
#include "backend/data/release_keys.inc"
    ;
constexpr std::string_view built_in_presigning =
#include "backend/data/presigning_digests.inc"
    ;

// Lines of an embedded list without comments and blank lines, trimmed.
template <typename F>
void each_data_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text::trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (!f(line)) return;
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::expected<std::vector<ChecksumEntry>, std::string> parse_checksum_entries(std::string_view text) {
  std::vector<ChecksumEntry> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (text::trim(line).empty()) continue;
    auto bad = [&] { return std::unexpected(fmt::format("SHA256SUMS: {} is not `<sha256>  <file>`", line)); };
    if (line.find(' ') != 64 || !text::all_hex(line.substr(0, 64), text::HexCase::any)) return bad();
    std::size_t name_at = 65;
    if (line.size() > 65 && (line[65] == ' ' || line[65] == '*')) name_at = 66;
    // A name of blanks alone names no file.
    if (line.size() <= name_at || text::trim(line.substr(name_at)).empty()) return bad();
    out.push_back({std::string(line.substr(name_at)), text::ascii_lower(line.substr(0, 64))});
  }
  return out;
}

std::vector<PublicKey> release_keys_for(std::string_view repository) {
  if (repository != release_repository) return {};
  std::string text(built_in_keys);
  if constexpr (test_hooks::enabled) {
    if (const char* file = std::getenv("CORVANE_TEST_RELEASE_KEY_FILE"); file && *file) {
      auto read = files::read(file, 1 << 16);
      if (!read) return {};
      text = std::move(*read);
    }
  }
  auto keys = parse_key_lines(text);
  return keys ? std::move(*keys) : std::vector<PublicKey>{};
}

std::optional<std::string> presigning_digest(std::string_view repository, std::string_view tag,
                                             std::string_view archive) {
  if (repository != release_repository) return std::nullopt;
  std::optional<std::string> found;
  each_data_line(built_in_presigning, [&](std::string_view line) {
    auto f = fields(line);
    if (f.size() >= 3 && f[0] == tag && f[1] == archive) {
      found = std::string(f[2]);
      return false;
    }
    return true;
  });
  return found;
}

std::expected<std::vector<ChecksumEntry>, std::string> verify_signed_checksums(std::string_view tag,
                                                                               std::string_view sums,
                                                                               std::string_view signature,
                                                                               const std::vector<PublicKey>& keys) {
  if (keys.empty())
    return std::unexpected(
        std::string("This build has no release key built in, so it can't check downloads: none are installed."));
  std::string message = fmt::format("corvane release {}\n", tag);
  message.append(sums);
  if (!verify_signature_lines(message, signature, keys))
    return std::unexpected(fmt::format(
        "{}'s signature doesn't match Corvane's release key, so it was not installed. The download may have been "
        "tampered with: please report it on Discord or GitHub.",
        tag));
  if (!text::valid_utf8(sums)) return std::unexpected(std::string("SHA256SUMS is not text"));
  return parse_checksum_entries(sums);
}

std::expected<std::string, std::string> require_signed_release(std::string_view tag, std::string_view archive,
                                                                const std::optional<std::string>& sums,
                                                                const std::optional<std::string>& signature,
                                                                const std::vector<PublicKey>& keys) {
  if (!sums || !signature)
    return std::unexpected(fmt::format(
        "{} is not signed, and Corvane installs only signed releases: pick a newer version.", tag));
  auto entries = verify_signed_checksums(tag, *sums, *signature, keys);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries)
    if (entry.file == archive) return entry.sha256;
  return std::unexpected(
      fmt::format("{} is not in {}'s signed checksums, so it was not installed.", archive, tag));
}

std::expected<std::string, std::string> install_gate(std::string_view tag, std::string_view archive,
                                                     const std::optional<std::string>& sums,
                                                     const std::optional<std::string>& signature,
                                                     const std::vector<PublicKey>& keys) {
  switch (release_channel(tag)) {
    case ReleaseChannel::nightly:
      return std::unexpected(
          fmt::format("{} is a Nightly build: only a launcher with Nightly turned on installs it.", tag));
    case ReleaseChannel::snapshot:
      return std::unexpected(
          fmt::format("{0} is a snapshot build: only `corvane-launcher install {0}` installs it.", tag));
    case ReleaseChannel::release:
      break;
  }
  if (tag.starts_with("sdk-"))
    return std::unexpected(
        fmt::format("{} is a mod SDK, not a game release: it is never installed as the game.", tag));
  return require_signed_release(tag, archive, sums, signature, keys);
}

std::expected<std::string, std::string> dated_build_signed_checksum(ReleaseChannel channel, std::string_view name,
                                                                    std::string_view archive,
                                                                    const std::optional<std::string>& sums,
                                                                    const std::optional<std::string>& signature,
                                                                    const std::vector<PublicKey>& keys) {
  if (!is_dated_build_tag(channel, name))
    return std::unexpected(fmt::format("{} doesn't name a {} build's date and commit, so it can't be checked: not "
                                       "installed.",
                                       name, channel == ReleaseChannel::snapshot ? "Snapshot" : "Nightly"));
  if (!signature)
    return std::unexpected(fmt::format(
        "{} has no SHA256SUMS.v2.sig (its signature for this exact build): it was published before Nightlies were "
        "signed for their own version, so it can't be checked and was not installed. Pick a Nightly published "
        "since then; `corvane-server rollback` still goes back to a build a server already has.",
        name));
  return require_signed_release(name, archive, sums, signature, keys);
}

std::expected<void, std::string> check_signed_checksum(std::string_view label, std::string_view signed_digest,
                                                       std::string_view computed) {
  if (signed_digest.size() == computed.size() && text::ascii_lower(signed_digest) == text::ascii_lower(computed))
    return {};
  return std::unexpected(fmt::format(
      "{} doesn't match its signed checksum (corrupted or tampered with), so it was not installed. Try again.", label));
}

}  // namespace corvane::backend
