#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::relocation {

// A data move asked for on the command line: --relocate-data DESTINATION [--restart].
struct RelocateRequest {
  std::optional<std::filesystem::path> destination;
  bool restart = false;
  bool operator==(const RelocateRequest&) const = default;
};

// A finished move: the text naming the old roots, or the error text.
using MoveOutcome = std::expected<std::string, std::string>;

std::optional<RelocateRequest> relocate_request(const std::vector<std::string>& args);

// Runs the move on this thread without a window; gives the exit code.
int run_move(const RelocateRequest& request);

// Reports the end of a move, reopens the launcher when asked, and gives the exit code.
int finish_move(const RelocateRequest& request, const MoveOutcome& outcome);

// The notice the reopened launcher shows after a successful move.
std::optional<std::string> moved_notice();

}  // namespace corvane::relocation

namespace corvane::move_window {

// Runs the move with its window on a thread named "relocation"; gives the exit code.
int run_with_window(const relocation::RelocateRequest& request);

}  // namespace corvane::move_window
