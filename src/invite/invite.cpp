#include "invite/invite.hpp"

#include "corvane/base/digest.hpp"
#include "corvane/base/text.hpp"
#include "i18n/i18n.hpp"

namespace corvane::invite {

namespace {

constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::uint8_t format_version = 2;
constexpr std::size_t header_bytes = 13;  // version, header value, default port
constexpr std::size_t check_bytes = 2;
constexpr std::size_t max_addresses = 8;

// The symbol value of a character; none for a character that is no symbol.
std::optional<std::uint8_t> symbol_of(char32_t c) {
  if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  if (c == 'I' || c == 'L') return 1;
  if (c == 'O') return 0;
  if (c > 0x7F) return std::nullopt;
  const auto at = alphabet.find(static_cast<char>(c));
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<std::uint8_t>(at);
}

// The symbols of a text, or NotACode at the first character that is neither skipped nor a symbol.
std::expected<std::vector<std::uint8_t>, InviteError> read_symbols(std::string_view text) {
  std::vector<std::uint8_t> out;
  while (!text.empty()) {
    const auto step = text::decode_utf8(text);
    if (!step.valid) return std::unexpected(InviteError::NotACode);
    text.remove_prefix(step.length);
    if (step.code_point == '-' || text::is_white_space(step.code_point)) continue;
    auto symbol = symbol_of(step.code_point);
    if (!symbol) return std::unexpected(InviteError::NotACode);
    out.push_back(*symbol);
  }
  return out;
}

ShortCode groups_of(std::span<const std::uint8_t> eight) {
  const auto written = symbols_to_text(eight);
  return ShortCode{written.substr(0, 4), written.substr(4, 4)};
}

// The reader of the payload's entries, each bound to end before the check value.
class Entries {
 public:
  Entries(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool more() const { return at_ < bytes_.size(); }
  std::optional<std::span<const std::uint8_t>> take(std::size_t n) {
    if (bytes_.size() - at_ < n) return std::nullopt;
    auto out = bytes_.subspan(at_, n);
    at_ += n;
    return out;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

std::uint16_t port_of(std::span<const std::uint8_t> two) { return static_cast<std::uint16_t>(two[0] << 8 | two[1]); }

std::expected<FullInvite, InviteError> read_full(std::span<const std::uint8_t> payload) {
  FullInvite out;
  std::copy_n(payload.begin() + 1, out.header.size(), out.header.begin());
  out.default_port = port_of(payload.subspan(11, 2));
  Entries entries(payload.subspan(header_bytes, payload.size() - header_bytes - check_bytes));
  const auto refuse = std::unexpected(InviteError::OtherVersion);
  while (entries.more()) {
    const auto type = (*entries.take(1))[0];
    if (type == 4 || type == 5 || type == 6 || type == 7) {
      const bool v6 = type >= 6;
      auto ip = entries.take(v6 ? 16 : 4);
      if (!ip) return refuse;
      SocketAddress address{v6 ? SocketAddress::Family::v6 : SocketAddress::Family::v4, {}, out.default_port};
      std::copy(ip->begin(), ip->end(), address.ip.begin());
      if (type == 5 || type == 7) {
        auto port = entries.take(2);
        if (!port) return refuse;
        address.port = port_of(*port);
      }
      if (out.addresses.size() == max_addresses) return refuse;
      out.addresses.push_back(address);
    } else if (type == 16) {
      auto length = entries.take(1);
      if (!length) return refuse;
      auto label = entries.take((*length)[0]);
      auto number = entries.take(5);
      if (!label || !number) return refuse;
      std::string text(label->begin(), label->end());
      if (!text::valid_utf8(text)) return refuse;
      std::uint64_t value = 0;
      for (auto byte : *number) value = value << 8 | byte;
      const auto code = code_from_value(value, 8);
      out.labelled = LabelledCode{std::move(text), ShortCode{code.substr(0, 4), code.substr(4, 4)}};
    } else {
      return refuse;
    }
  }
  return out;
}

}  // namespace

std::string_view error_text(InviteError error) {
  switch (error) {
    case InviteError::NotACode:
      return i18n::translate("That isn't an invite code: codes are letters and digits in groups.");
    case InviteError::Typo: return i18n::translate("The code has a typo: copy it again from your friend's message.");
    case InviteError::OtherVersion:
      return i18n::translate("This invite comes from another version of Corvane. Update both games.");
  }
  return {};
}

std::string symbols_to_text(std::span<const std::uint8_t> symbols) {
  std::string out;
  out.reserve(symbols.size());
  for (auto symbol : symbols) out += alphabet[symbol & 31];
  return out;
}

std::string code_from_value(std::uint64_t value, unsigned count) {
  std::vector<std::uint8_t> symbols;
  for (unsigned i = count; i-- > 0;) symbols.push_back(i * 5 < 64 ? static_cast<std::uint8_t>(value >> (i * 5) & 31) : 0);
  return symbols_to_text(symbols);
}

std::optional<ShortCode> short_code_groups(std::string_view text) {
  auto symbols = read_symbols(text);
  if (!symbols || symbols->size() != 8) return std::nullopt;
  return groups_of(*symbols);
}

std::expected<Invite, InviteError> decode_invite_code(std::string_view text) {
  auto symbols = read_symbols(text);
  if (!symbols) return std::unexpected(symbols.error());
  if (symbols->size() == 8) return groups_of(*symbols);

  // Five bits per symbol, most significant first; the bits past the last whole byte must be 0.
  std::vector<std::uint8_t> payload;
  std::uint32_t buffer = 0;
  unsigned bits = 0;
  for (auto symbol : *symbols) {
    buffer = (buffer << 5 | symbol) & 0x1FFF;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      payload.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  if ((buffer & ((1u << bits) - 1)) != 0) return std::unexpected(InviteError::Typo);
  if (payload.size() < header_bytes + check_bytes) return std::unexpected(InviteError::NotACode);

  const std::size_t n = payload.size();
  digest::Hasher hasher(digest::Algorithm::sha256);
  hasher.update(std::string_view(reinterpret_cast<const char*>(payload.data()), n - check_bytes));
  const auto hex = hasher.finish_hex();
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16)); };
  if (payload[n - 2] != byte_at(0) || payload[n - 1] != byte_at(1)) return std::unexpected(InviteError::Typo);
  if (payload[0] != format_version) return std::unexpected(InviteError::OtherVersion);
  auto full = read_full(payload);
  if (!full) return std::unexpected(full.error());
  return std::move(*full);
}

std::expected<Invite, InviteError> parse_invite_code(std::string_view text) { return decode_invite_code(text); }

}  // namespace corvane::invite
