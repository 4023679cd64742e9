#pragma once

// The blocking fetch of the player-head lookup: a player's profile from Mojang's session
// service, then the skin picture from the texture service.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::profile_heads {

// The largest body the lookup takes; a longer one is a failure, never a cut picture.
inline constexpr std::uint64_t body_cap = 1u << 20;

// GET `url` (the settings' or the environment's proxy, redirects at most 5, 10 seconds for
// the whole exchange) and give the body. `failed` is set first and cleared only when a body
// of at most body_cap bytes came with a status below 400; every failure gives nothing.
std::optional<std::string> fetch_capped(std::string_view url, bool& failed);

}  // namespace corvane::profile_heads
