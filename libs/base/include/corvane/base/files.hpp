#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::files {

struct WriteOptions {
  // Name of the temporary file in the same folder; a unique hidden name when empty.
  std::string temp_name;
  // Readable and writable by the owner only (files that can hold credentials).
  bool owner_only = false;
};

// Replaces `path` with `bytes` so that a reader sees the old file or the new one, never a
// part: temporary file in the same folder, fsync, rename, fsync of the folder. The folder
// must exist. No temporary file is left behind on failure.
std::expected<void, std::string> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                              const WriteOptions& options = {});

// The same, with the errno of the failure, for callers that word their own message.
std::expected<void, int> write_atomic_raw(const std::filesystem::path& path, std::string_view bytes,
                                          const WriteOptions& options = {});

// The whole file. The error is a sentence naming the file.
std::expected<std::string, std::string> read(const std::filesystem::path& path);
// The whole file, or the errno of the failure, for callers that tell a missing file from others.
std::expected<std::string, int> read_raw(const std::filesystem::path& path);

// Flushes a folder's entries (after a rename or create in it).
std::expected<void, std::string> sync_folder(const std::filesystem::path& folder);

// Checks a name that comes from outside (an id, a slug, a file name in an archive, a
// server's answer) before it becomes one path component: not empty, no separators,
// not "." or "..", no NUL, no drive letter, no trailing dot or space.
std::expected<std::filesystem::path, std::string> safe_component(std::string_view name);

}  // namespace corvane::files
