#include "backend/signatures.hpp"

#include <openssl/evp.h>

#include <memory>

#include "corvane/base/digest.hpp"
#include <fmt/format.h>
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
    if (!bytes) return std::unexpected(fmt::format("{}: {}", line, bytes.error()));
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

}  // namespace corvane::backend
