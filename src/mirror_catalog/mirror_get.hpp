#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "downloads/http_client.hpp"

namespace corvane::mirror_catalog {

struct NotFound {};

// A GET on the download mirror, only while the gate answers Open. An answer with status
// below 300 whose body is read as it arrives, NotFound for 404, or an error text
// ("No connection: …" when nothing answered).
std::expected<std::variant<downloads::HttpStream, NotFound>, std::string> mirror_get(std::string_view url);

}  // namespace corvane::mirror_catalog
