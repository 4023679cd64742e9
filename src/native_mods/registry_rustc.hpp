#pragma once

#include <optional>

namespace corvane::registry_rustc {

// The rustc adapter of native builds, active when CORVANE_NATIVE_REGISTRY_RUSTC_PLAN is set;
// gives its exit code, or nothing when it is not active.
std::optional<int> run_as_rustc_adapter();

}  // namespace corvane::registry_rustc
