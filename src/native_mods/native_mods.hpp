#pragma once

#include <optional>

namespace corvane::native_mods {

// The internals check of a native mod, active when CORVANE_INTERNALS_CHECK_MOD is set;
// gives its exit code, or nothing when it is not active.
std::optional<int> internals_check_wrapper();

}  // namespace corvane::native_mods
