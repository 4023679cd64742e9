// Invite codes as a player types them, from any bytes: decoding never fails otherwise than
// with its three kinds, and an eight-symbol code is the short form.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "corvane/base/assert.hpp"
#include "invite/invite.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = invite::decode_invite_code(text);
  auto groups = invite::short_code_groups(text);
  CORVANE_ASSERT(!groups || (decoded && std::get<invite::ShortCode>(*decoded) == *groups),
                 "eight symbols that are not the short form");
  if (decoded && std::holds_alternative<invite::FullInvite>(*decoded))
    CORVANE_ASSERT(std::get<invite::FullInvite>(*decoded).addresses.size() <= 8, "more than eight addresses");
  return 0;
}
