#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::mirror_catalog {

// The hidden `mirror-catalog` command. Without a file: the status of the catalogue in use.
// With `--verify FILE` (and `--above N`, default 0): the check of a staged catalogue.
// Gives the report to print on standard output, or the failure message.
std::expected<std::string, std::string> command_report(const std::optional<std::filesystem::path>& verify,
                                                       std::uint64_t above);

// Prints the report, or "error: {message}" on standard error; gives the exit code (0 or 1).
int run_command(const std::optional<std::filesystem::path>& verify, std::uint64_t above);

}  // namespace corvane::mirror_catalog
