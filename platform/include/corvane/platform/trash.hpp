#pragma once

// Deletions a user asks for go to the trash, so that they can be undone.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace corvane::platform {

// Moves a file or folder to the trash: into the plain folder that CORVANE_LAUNCHER_TRASH
// names when that is set and not empty, else into the user's freedesktop trash
// ($XDG_DATA_HOME/Trash). The error is the system's text.
std::expected<void, std::string> move_to_trash(const std::filesystem::path& path);

// Into a plain folder (created when missing) under the entry's own name, or the first free
// of "name 2", "name 3", ... A name is taken only by a rename that refuses to replace.
std::expected<void, std::string> move_into_trash_folder(const std::filesystem::path& path,
                                                        const std::filesystem::path& folder);

// Into a freedesktop trash folder: the entry goes to files/ and its record (Path=,
// DeletionDate=) to info/<name>.trashinfo, which is created exclusively first so that two
// deletions never share a name.
std::expected<void, std::string> move_into_freedesktop_trash(const std::filesystem::path& path,
                                                             const std::filesystem::path& trash,
                                                             std::chrono::system_clock::time_point now);

}  // namespace corvane::platform
