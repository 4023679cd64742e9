#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "backend/http_client.hpp"

namespace corvane::backend {

// The download mirror's base: CORVANE_RELEASE_MIRROR when set, else the built-in address;
// trimmed, trailing slashes removed; none (the mirror is turned off) when nothing is left.
std::optional<std::string> release_mirror_override();

struct NotFound {};

// A GET on the download mirror, only while the gate answers Open. An answer with status
// below 300 whose body is read as it arrives, NotFound for 404, or an error text
// ("No connection: …" when nothing answered).
std::expected<std::variant<HttpStream, NotFound>, std::string> mirror_get(std::string_view url);

}  // namespace corvane::backend
