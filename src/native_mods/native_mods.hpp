#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

namespace corvane::native_mods {

// The internals check of a native mod, active when CORVANE_INTERNALS_CHECK_MOD is set;
// gives its exit code, or nothing when it is not active.
std::optional<int> internals_check_wrapper();

// The "with" text of an entry of a native build record's "left_out" list: the member when the
// entry is an object and the member a string (the empty one too), else none.
std::optional<std::string> left_out_with_text(const nlohmann::json& entry);

// The failure of copying libLLVM for an Apple target: "{destination} → {source}: {error}".
std::string llvm_copy_error_text(const std::filesystem::path& destination, const std::filesystem::path& source,
                                 std::error_code error);

}  // namespace corvane::native_mods
