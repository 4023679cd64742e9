#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::backend {

// The process id of a per-process work folder named "<pid>-<32 hex digits>"; none for any
// other name.
std::optional<std::uint32_t> work_folder_pid(std::string_view name);

}  // namespace corvane::backend
