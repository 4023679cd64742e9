#pragma once

// The per-account record kept in the keychain under the account's uuid. It holds tokens:
// it is never written to a file, a log or any output.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "account/keychain.hpp"

namespace corvane::account {

struct Secrets {
  std::string refresh_token;
  bool sign_in_required = false;
  std::string minecraft_token;
  std::uint64_t minecraft_expires_at = 0;
  std::optional<std::string> xuid;
  bool operator==(const Secrets&) const = default;
};

// Compact JSON, fields in record order, "xuid" always written (null when none).
std::string secrets_json(const Secrets& secrets);
// The record, or the reader's error with every text value left out of it.
std::expected<Secrets, std::string> parse_secrets(std::string_view text);
// The account's Secrets; none when there are none, the store fails or they do not parse.
std::optional<Secrets> read_secrets(KeychainStore& store, std::string_view uuid);

}  // namespace corvane::account
