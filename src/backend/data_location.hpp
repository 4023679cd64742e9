#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "corvane/platform/file_lock.hpp"

namespace corvane::data_location {

// The three data roots, absolute folders.
struct Roots {
  std::filesystem::path launcher;
  std::filesystem::path game;
  std::filesystem::path build;
  bool operator==(const Roots&) const = default;
};

// The location file's record.
struct Location {
  std::uint32_t version = 1;
  Roots roots;
};

// The launcher's data root: CORVANE_LAUNCHER_HOME, else the location file's, else the
// default folder. Never fails.
std::filesystem::path launcher_home();
// The game's data root: CORVANE_HOME, else the location file's, else the default. Never fails.
std::filesystem::path game_home();

// The roots of the location file (read once per process), none when there is no file or it
// is bypassed, or the location file's error text.
std::expected<std::optional<Roots>, std::string> resolved_roots();

// Where the location file is: CORVANE_LAUNCHER_LOCATION_FILE, else location.json in
// corvane-launcher-location of the roaming application data folder.
std::expected<std::filesystem::path, std::string> location_file_path();

// None when the file does not exist; otherwise the checked (validated) roots.
std::expected<std::optional<Roots>, std::string> read_location(const std::filesystem::path& file);
// The roots as stored, without the checks on them.
std::expected<std::optional<Roots>, std::string> read_location_unchecked(const std::filesystem::path& file);
// Writes the location file through a temporary sibling and a rename.
std::expected<void, std::string> write_location(const std::filesystem::path& file, const Location& location);

// Absolute, without "..": the canonical form of the longest existing part, then the rest.
std::expected<std::filesystem::path, std::string> normalize_path(const std::filesystem::path& path);
// As normalize_path, but refuses a last component that is a symbolic link.
std::expected<std::filesystem::path, std::string> normalize_relocatable(const std::filesystem::path& path);

// True when a equals b or lies inside it, component by component (exact, as the file
// system compares names).
bool path_within(const std::filesystem::path& a, const std::filesystem::path& b);
bool paths_overlap(const std::filesystem::path& a, const std::filesystem::path& b);

std::expected<Roots, std::string> validate_roots(const Roots& roots);

// CORVANE_LAUNCHER_HOME or CORVANE_HOME is set and not empty.
bool env_homes_set();
// Makes relative CORVANE_LAUNCHER_HOME and CORVANE_HOME absolute against the working
// folder, so the roots stay put when the working folder changes. Called once at start.
void absolutize_home_variables();

std::expected<void, std::string> check_roots();

// The lock on migration.lock beside the location file, taken without waiting.
std::expected<platform::FileLock, std::string> lock_migration(const std::filesystem::path& location_file,
                                                              bool exclusive);
// The shared migration lock every launcher holds; none when both home variables are set.
std::expected<std::optional<platform::FileLock>, std::string> bootstrap_lock();

// At start: resolves the roots and takes the shared migration lock; gives (and keeps) the
// problem text for the window. Never fails.
std::optional<std::string> bootstrap();
std::optional<std::string> pending_problem();
// The start needed the shared migration lock and did not get it: a move may be rewriting the
// data, so nothing may be written.
bool migration_lock_refused();
void set_pending_problem(std::optional<std::string> problem);

// Reads the location file again (the window's "Retry").
std::expected<void, std::string> retry_location();
// Moves the location file aside and runs on the default roots ("Use the default folder").
std::expected<void, std::string> forget_location();

// The target when the launcher root is a symbolic link, else none.
std::optional<std::filesystem::path> launcher_link_target();
// Records the link's target as the launcher root in the location file.
std::expected<void, std::string> adopt_link_target();

// The exclusive lock on .relocation.lock in a move destination.
std::expected<platform::FileLock, std::string> lock_relocation(const std::filesystem::path& destination);
void release_lock(platform::FileLock& lock);

// Whether a move destination counts as empty: it holds nothing but what an earlier move left
// (a regular .relocation.lock and .relocation-staging* folders that are no links). A folder
// that does not exist counts as empty; a file in its place does not.
std::expected<bool, std::string> destination_is_empty(const std::filesystem::path& folder);

// The localised note naming .relocation-staging* folders left in `target`, if any.
std::optional<std::string> leftover_staging_notice(const std::filesystem::path& target,
                                                   const std::optional<std::filesystem::path>& leave_out);

// The build tools need a path of ASCII without whitespace; the error is localised.
std::expected<void, std::string> check_build_path(const std::filesystem::path& path);
// A new safe build folder for a move to `destination`: the `build` subfolder of a new
// corvane-build-XXXXXX folder in the first safe candidate folder.
std::expected<std::filesystem::path, std::string> windows_build_folder(const Roots& current,
                                                                       const std::filesystem::path& destination,
                                                                       const std::filesystem::path& location_file);

// Test builds only: back to the state at process start.
void reset_for_tests();

}  // namespace corvane::data_location
