#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/parser.hpp"

namespace corvane::cli {

enum class Shell { bash, elvish, fish, powershell, zsh };

std::optional<Shell> shell_from_name(std::string_view name);

// The shell's completion script for the tree, completing `program`.
std::string completion_script(const Command& root, Shell shell, std::string_view program);

}  // namespace corvane::cli
