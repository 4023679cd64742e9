#pragma once

// Removal of folders in the launcher root that games, native builds and other launcher
// processes may be using: locked, identity-checked, moved aside, then deleted through the
// one removal walker.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "run_leases/run_leases.hpp"

namespace corvane::guarded_remove {

using run_leases::LeaseError;

// Called once the target is locked and identified, before anything is deleted: the open
// target folder (its parent when it is not a folder) and whether it is a real folder.
using Test = std::function<std::expected<void, LeaseError>(int handle, bool is_folder)>;

// Removes `target` (inside the registry's canonical root) under the publication lock and the
// target's exclusive run lease; the test may refuse.
std::expected<void, LeaseError> remove_under_root(const run_leases::LeaseRootRef& registry,
                                                  const std::filesystem::path& target, const Test& test);

struct VersionContext {
  std::filesystem::path target;
  std::string tag;
};
struct CleanupContext {
  std::filesystem::path target;
  bool links_allowed = false;
};

std::expected<void, LeaseError> version_folder_test(const VersionContext& context, int handle, bool is_folder);
std::expected<void, LeaseError> cache_folder_test(const CleanupContext& context, int handle, bool is_folder);

// Whether a build lock file lies anywhere below the folder. A link is passed over when
// links are allowed, else it is the unexpected entry naming it.
std::expected<bool, LeaseError> find_build_lock(int folder, bool links_allowed);

// The installed native build that names `tag` as its base, if any.
std::optional<std::string> build_using_base(const std::string& tag);

// Deletes an installed client version's folder.
std::expected<void, LeaseError> version_folder(const std::filesystem::path& folder, const std::string& tag);
// Deletes a build folder for the storage clean-up, holding `lease_folder`'s exclusive lease.
std::expected<void, LeaseError> cache_folder(const std::filesystem::path& target, bool links_allowed,
                                             const std::optional<std::filesystem::path>& lease_folder);

}  // namespace corvane::guarded_remove
