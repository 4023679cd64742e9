#pragma once

// The packed data file of a prepared client folder, and the No AI key of the game
// folder's extras file.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/file_lock.hpp"

namespace corvane::prepared_files {

inline constexpr std::string_view data_file_name = "corvane-data.bin";
inline constexpr std::string_view resources_file_name = "corvane-resources.json";
inline constexpr std::string_view extras_file_name = "corvane-extras.txt";
// Every writer of the extras file holds a lock on this file (beside it) while it reads and replaces it.
inline constexpr std::string_view extras_lock_name = "corvane-extras.txt.lock";

struct PreparedFile {
  // Relative, with "/" between parts, e.g. "data/minecraft/tags/x.json".
  std::string name;
  std::filesystem::path path;
  // As seen while collecting.
  std::uint64_t size = 0;
};

// Packs the folder's resources JSON and its files under data/, assets/ and
// worldgen/structure/ into corvane-data.bin in the folder, replacing the old file only
// when the new one is complete. Below 2 threads the files are read on this thread.
std::expected<void, std::string> write_prepared(const std::filesystem::path& folder, std::size_t thread_count);

// Walks one sub-folder and appends its files, named "{prefix}/{relative path}". Links to
// folders are not followed, and a link to a file counts only when that file lies inside
// the walked folder. A folder that does not exist adds nothing.
std::expected<void, std::string> collect_files(const std::filesystem::path& folder, std::string_view prefix,
                                               std::vector<PreparedFile>& files);

// The whole file; an error when it cannot be read or its size changed since collecting.
std::expected<std::string, std::string> read_checked(const PreparedFile& file);

// The contents of the chunk's files in the chunk's order, read by `thread_count` threads.
std::expected<std::vector<std::string>, std::string> read_prepared(std::size_t thread_count,
                                                                   std::span<const PreparedFile> chunk);

// Whether the extras file in the folder has noAi on; false when it is missing or unreadable.
bool read_extras(const std::filesystem::path& folder);
// The same; false when it is missing, "{path}: {reason}" when it cannot be read.
std::expected<bool, std::string> read_extras_checked(const std::filesystem::path& folder);
// Sets noAi, keeping the lines of the other owners of the file.
std::expected<void, std::string> write_extras(const std::filesystem::path& folder, bool on);
std::string rewrite_extras(std::string_view old_text, bool on);
bool parse_no_ai(std::string_view text);
// Taken by every writer of the extras file (the folder must exist).
std::expected<platform::FileLock, std::string> lock_extras(const std::filesystem::path& folder);

}  // namespace corvane::prepared_files
