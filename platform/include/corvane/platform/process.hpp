#pragma once

#include <cstdint>

namespace corvane::platform {

// Whether a process with this id exists now (it may belong to another user).
bool process_running(std::uint64_t pid);

// The id of this process.
std::uint64_t current_process_id();

}  // namespace corvane::platform
