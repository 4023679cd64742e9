#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::backend {

struct CopyOptions {
  enum class Links { copy_as_links, skip };
  // An entry whose path equals this one (component by component) is left out.
  std::optional<std::filesystem::path> skip;
  // A folder for which this answers true is left out with its whole branch.
  std::function<bool(const std::filesystem::path& folder)> leave_out_folder;
  // Links are never followed: copied as links, or left out.
  Links links = Links::copy_as_links;
  // A target file with the source's size and time is kept as it is; copies take the
  // source's time, so the next copy can tell.
  bool keep_unchanged = false;
};

// Copies the tree under `source` into `destination` (created with its parents), file by
// file with the system's copy (contents and permissions, replacing existing files). The
// first error ends the copy, "{path}: {reason}"; what was copied before it stays.
std::expected<void, std::string> copy_folder_tree(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination,
                                                  const CopyOptions& options = {});

// One file by the same rules.
std::expected<void, std::string> copy_file(const std::filesystem::path& source, const std::filesystem::path& target,
                                           bool keep_unchanged);

}  // namespace corvane::backend
