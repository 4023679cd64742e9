#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::windows_registration {

// The install record: where the program was installed, its version, and what setup made
// there (only that is removed again).
struct InstallRecord {
  std::filesystem::path install_dir;
  std::string version;
  std::vector<std::filesystem::path> files;
  bool made_folder = false;
};

std::filesystem::path install_record_path();
// CORVANE_LAUNCHER_SETUP_DIR (as "Corvane Launcher" inside it unless it is named so), else
// Programs/Corvane Launcher in the user's data folder.
std::filesystem::path install_dir();
std::optional<InstallRecord> read_install_record();

// Launchers of this user running `program`, except one holding the migration lock exclusively
// (a data move, which must not be cut off).
std::vector<std::uint64_t> running_launchers(const std::filesystem::path& program);

// Replaces `target` by a copy of `source` through a staged copy and renames.
std::expected<void, std::string> install_program_file(const std::filesystem::path& source,
                                                      const std::filesystem::path& target);

int quiet_install(const std::vector<std::string>& args);
int quiet_uninstall(const std::vector<std::string>& args);

}  // namespace corvane::windows_registration
