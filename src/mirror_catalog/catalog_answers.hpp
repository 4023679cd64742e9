#pragma once

// What the release mirror answers as the signed mirror catalogue sees it now.

#include <nlohmann/json.hpp>
#include <optional>

namespace corvane::mirror_catalog {

// The mirror gate as a number: 0 Open, 1 Unknown, 2 Closed.
int gate_code();

// A saved mirror answer as the launcher would build it now, or none.
std::optional<nlohmann::ordered_json> refresh_mirrored_answer(const nlohmann::ordered_json& answer);

}  // namespace corvane::mirror_catalog
