#pragma once

// Friend invite codes: text over Crockford's Base32 alphabet, read forgivingly (case, hyphens,
// white space, look-alike letters). The launcher only decodes them to accept or refuse what
// the player typed; the game client resolves the invite itself.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::invite {

enum class InviteError { NotACode, Typo, OtherVersion };

// The sentence shown for the error.
std::string_view error_text(InviteError error);

// Eight symbols written with the alphabet, as two groups of four characters.
struct ShortCode {
  std::string first;
  std::string second;
  bool operator==(const ShortCode&) const = default;
};

struct LabelledCode {
  std::string label;  // 0 to 255 bytes of UTF-8
  ShortCode code;
  bool operator==(const LabelledCode&) const = default;
};

struct SocketAddress {
  enum class Family { v4, v6 };
  Family family = Family::v4;
  std::array<std::uint8_t, 16> ip{};  // an IPv4 address in the first four bytes
  std::uint16_t port = 0;
  bool operator==(const SocketAddress&) const = default;
};

struct FullInvite {
  std::array<std::uint8_t, 10> header{};
  std::uint16_t default_port = 0;
  std::vector<SocketAddress> addresses;  // at most eight, in code order
  std::optional<LabelledCode> labelled;
  bool operator==(const FullInvite&) const = default;
};

using Invite = std::variant<ShortCode, FullInvite>;

std::expected<Invite, InviteError> decode_invite_code(std::string_view text);
// What the join fields call.
std::expected<Invite, InviteError> parse_invite_code(std::string_view text);

// The groups of a text that reads as exactly eight symbols, else none.
std::optional<ShortCode> short_code_groups(std::string_view text);
// The alphabet's characters for symbol values (each below 32).
std::string symbols_to_text(std::span<const std::uint8_t> symbols);
// `count` symbols holding the low 5 x count bits of the value, most significant first.
std::string code_from_value(std::uint64_t value, unsigned count);

}  // namespace corvane::invite
