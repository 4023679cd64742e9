#pragma once

// Emptying a cache folder: its regular files are listed, then each is moved into a holding
// folder under a unique name and deleted there, through folder handles that never follow a
// link, and never while a native build holds cargo's locks on a folder on the way.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "run_leases/run_leases.hpp"

namespace corvane::cache_cleanup {

using run_leases::LeaseError;

// The regular files below the open folder `target` (its path given for messages and for
// cargo's folder rules), relative to it. A link anywhere below, or a running build, fails
// the listing and nothing is deleted.
std::expected<std::vector<std::filesystem::path>, LeaseError> list_files(int target,
                                                                         const std::filesystem::path& target_path);

// Deletes the listed files (relative to the open clean-up root), each moved into the
// holding folder first. Files that vanished meanwhile are skipped.
std::expected<void, LeaseError> remove_files(int root, const std::filesystem::path& root_path,
                                             const std::vector<std::filesystem::path>& files, int holding);

// The name a file takes in the holding folder: ".trash-{pid}-{nanoseconds}-{counter}".
std::string aside_name();

// The clean-up's step for one entry `name` of the open clean-up root: a folder is emptied
// through the two steps above (its emptied folders stay for the clean-up), a file or link is
// moved aside and deleted.
std::expected<void, LeaseError> remove_entry(int root, const std::filesystem::path& root_path, const std::string& name,
                                             int holding);

}  // namespace corvane::cache_cleanup
