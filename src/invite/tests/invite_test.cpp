#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/base/digest.hpp"
#include "invite/invite.hpp"

namespace corvane::invite {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A full code for the payload without its check value, as a friend's game writes it.
std::string encode(Bytes payload) {
  const auto hex = digest::sha256_hex(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  payload.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(0, 2), nullptr, 16)));
  payload.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(2, 2), nullptr, 16)));
  std::vector<std::uint8_t> symbols;
  std::uint32_t buffer = 0;
  unsigned bits = 0;
  for (auto byte : payload) {
    buffer = buffer << 8 | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      symbols.push_back(static_cast<std::uint8_t>(buffer >> bits & 31));
    }
  }
  if (bits > 0) symbols.push_back(static_cast<std::uint8_t>(buffer << (5 - bits) & 31));
  return symbols_to_text(symbols);
}

// Version 2, header 1..10, default port 25565, then the entries.
Bytes payload_with(Bytes entries, std::uint8_t version = 2) {
  Bytes out{version, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x63, 0xDD};
  out.insert(out.end(), entries.begin(), entries.end());
  return out;
}

TEST(InviteCode, ShortFormsAreReadForgivingly) {
  struct Case {
    const char* text;
    ShortCode groups;
  } cases[] = {
      {"abcd-efgh", {"ABCD", "EFGH"}},
      {"  0o1i lL 23 ", {"0011", "1123"}},
      {"zzzz\u00A0zz\u3000zz", {"ZZZZ", "ZZZZ"}},  // no-break and ideographic spaces
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto decoded = decode_invite_code(c.text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::get<ShortCode>(*decoded), c.groups);
    EXPECT_EQ(short_code_groups(c.text), c.groups);
  }
  EXPECT_EQ(short_code_groups("ABCDEFG"), std::nullopt);
}

TEST(InviteCode, RefusalsTable) {
  const std::string full = encode(payload_with({}));
  std::string one_changed = full;
  one_changed[3] = one_changed[3] == 'A' ? 'B' : 'A';
  struct Case {
    const char* label;
    std::string text;
    InviteError error;
  } cases[] = {
      {"U is no symbol", "ABCD-EFGU", InviteError::NotACode},
      {"u is no symbol", "abcd-efgu", InviteError::NotACode},
      {"punctuation", "ABCD_EFGH", InviteError::NotACode},
      {"broken UTF-8", "ABCD\xFF" "EFGH", InviteError::NotACode},
      {"only hyphens and spaces", " - -  ", InviteError::NotACode},
      {"nine symbols, a leftover bit set", "000000001", InviteError::Typo},
      {"nine symbols, leftover bits clear", "000000000", InviteError::NotACode},
      {"one symbol changed", one_changed, InviteError::Typo},
      {"another version", encode(payload_with({}, 3)), InviteError::OtherVersion},
      {"address cut by the check value", encode(payload_with({4, 1, 2, 3})), InviteError::OtherVersion},
      {"port cut by the check value", encode(payload_with({5, 1, 2, 3, 4, 0})), InviteError::OtherVersion},
      {"unknown type", encode(payload_with({9, 1})), InviteError::OtherVersion},
      {"ninth address", encode(payload_with({4, 1, 1, 1, 1, 4, 1, 1, 1, 2, 4, 1, 1, 1, 3, 4, 1, 1, 1, 4, 4, 1, 1, 1, 5,
                                             4, 1, 1, 1, 6, 4, 1, 1, 1, 7, 4, 1, 1, 1, 8, 4, 1, 1, 1, 9})),
       InviteError::OtherVersion},
      {"label not UTF-8", encode(payload_with({16, 1, 0xFF, 0, 0, 0, 0, 0})), InviteError::OtherVersion},
      {"label cut short", encode(payload_with({16, 5, 'a', 'b'})), InviteError::OtherVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto decoded = decode_invite_code(c.text);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
  }
  EXPECT_EQ(error_text(InviteError::NotACode), "That isn't an invite code: codes are letters and digits in groups.");
  EXPECT_EQ(error_text(InviteError::Typo), "The code has a typo: copy it again from your friend's message.");
  EXPECT_EQ(error_text(InviteError::OtherVersion), "This invite comes from another version of Corvane. Update both games.");
}

TEST(InviteCode, FullFormCarriesHeaderPortAddressesAndLabelledCode) {
  // Fifteen bytes take exactly twenty-four symbols.
  const std::string bare = encode(payload_with({}));
  ASSERT_EQ(bare.size(), 24u);
  auto decoded = parse_invite_code(bare.substr(0, 6) + "-" + bare.substr(6));
  ASSERT_TRUE(decoded);
  const auto& empty = std::get<FullInvite>(*decoded);
  EXPECT_EQ(empty.header, (std::array<std::uint8_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(empty.default_port, 25565);
  EXPECT_TRUE(empty.addresses.empty());
  EXPECT_FALSE(empty.labelled);

  Bytes entries{4, 192, 168, 1, 2,  // IPv4, default port
                5, 10, 0, 0, 1, 0x1F, 0x90,  // IPv4 with port 8080
                6, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                16, 3, 'O', 'l', 'd', 0, 0, 0, 0, 1,
                7, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0x00, 0x50,
                16, 4, 'M', 'i', 'a', '!', 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
  decoded = decode_invite_code(encode(payload_with(entries)));
  ASSERT_TRUE(decoded);
  const auto& full = std::get<FullInvite>(*decoded);
  using Family = SocketAddress::Family;
  ASSERT_EQ(full.addresses.size(), 4u);
  EXPECT_EQ(full.addresses[0], (SocketAddress{Family::v4, {192, 168, 1, 2}, 25565}));
  EXPECT_EQ(full.addresses[1], (SocketAddress{Family::v4, {10, 0, 0, 1}, 8080}));
  EXPECT_EQ(full.addresses[2], (SocketAddress{Family::v6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 25565}));
  EXPECT_EQ(full.addresses[3], (SocketAddress{Family::v6, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 80}));
  // The later labelled code replaces the earlier one.
  EXPECT_EQ(full.labelled, (LabelledCode{"Mia!", ShortCode{"ZZZZ", "ZZZY"}}));
}

TEST(InviteCode, SymbolsAndValuesAsText) {
  const std::uint8_t symbols[] = {0, 9, 10, 17, 18, 20, 21, 26, 27, 31};
  EXPECT_EQ(symbols_to_text(symbols), "09AHJMNTVZ");
  EXPECT_EQ(code_from_value(1, 8), "00000001");
  EXPECT_EQ(code_from_value(0xFFFFFFFFFFull, 8), "ZZZZZZZZ");
  EXPECT_EQ(code_from_value(0x10000000000ull | 37, 8), "00000015");  // only the low 40 bits
}

}  // namespace
}  // namespace corvane::invite
