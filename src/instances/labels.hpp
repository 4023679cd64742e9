#pragma once

// Short texts the window and the command line show about instances and installed content.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/installed.hpp"
#include "corvane/base/json_record.hpp"
#include "instances/record.hpp"

namespace corvane::instances {

// One line of the launch hooks that are set ("runs x first, with GameMode"), or none.
std::optional<std::string> launch_summary(const Launch& launch);
// "under a minute", "42 min", "1 h 05 min", "120 h".
std::string played_time_text(std::uint64_t seconds);

// Where an installed item came from, and what it is (content kind, not the loader kind).
using installed::Kind;
using installed::SourceId;

std::string_view to_string(SourceId value);  // "modrinth", "curse-forge", "corvane"
std::string_view to_string(Kind value);      // "resource-pack", ..., "data-pack"
// The exact name, or a one-member object of that name whose value is null.
std::expected<SourceId, std::string> deserialize_source(const json::Json& value);
std::expected<Kind, std::string> deserialize_kind(const json::Json& value);

// Whether the registry catalogue confirms a project as Corvane's own.
using IsOwnProject = std::function<bool(std::string_view project_id)>;
// "Modrinth", "CurseForge", "Corvane" for a confirmed own project, else none.
std::optional<std::string> label(SourceId source, std::string_view project_id, const IsOwnProject& is_own);

}  // namespace corvane::instances
