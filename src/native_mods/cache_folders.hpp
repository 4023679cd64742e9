#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/platform/folder_handles.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::native_mods {

// True when the path is exactly one of cargo's lock file names (".cargo-lock",
// ".package-cache", ".package-cache-mutate", ".build.lock"); a longer path does not count.
bool is_cargo_lock_file(const std::filesystem::path& path);

// Takes cargo's own locks on a folder without waiting, so no cargo starts in it while the
// caller works: ".cargo-lock" (always in a build folder, else when present) and the pair
// ".package-cache"/".package-cache-mutate". Busy when a running cargo holds one. The locks
// are released when the handles are closed.
std::expected<std::vector<platform::Fd>, run_leases::LeaseError> cargo_lock_files(int folder,
                                                                                  const std::filesystem::path& path);

namespace api {

// How a path relates to installed game builds and their native outputs: 0 nothing uses it,
// 1 and 2 an older build may use it without a lease, 3 a client's data, 4 unproven native
// compilation outputs. Until native builds are installed by this launcher, only the missing
// path (1) is told apart.
std::expected<int, run_leases::LeaseError> build_targets(const std::filesystem::path& path);

}  // namespace api

}  // namespace corvane::native_mods
