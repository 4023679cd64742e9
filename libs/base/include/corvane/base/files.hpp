#pragma once

#include <cerrno>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::files {

struct WriteOptions {
  // Name of the temporary file in the same folder. "{pid}" stands for this process's id and
  // "{time}" for the nanoseconds since 1970; empty gives ".{file name}.{pid}.tmp". Names
  // with "{pid}" are swept: a leftover whose process is gone is removed by the next write.
  std::string temp_name;
  // Readable and writable by the owner only (files that can hold credentials).
  bool owner_only = false;
};

// Writes the temporary file's content through its descriptor; an error text ends the write.
using Fill = std::function<std::expected<void, std::string>(int fd)>;

// Replaces `path` so that a reader sees the old file or the new one, never a part:
// temporary file in the same folder, fsync, rename, fsync of the folder. The folder must
// exist. No temporary file is left behind on failure. Writes of one file within the
// process take turns, so a temporary name needs to be unique only between processes.
std::expected<void, std::string> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                              const WriteOptions& options = {});
// The same, with the errno of the failure, for callers that word their own message.
std::expected<void, int> write_atomic_raw(const std::filesystem::path& path, std::string_view bytes,
                                          const WriteOptions& options = {});
// The same, with the content streamed by `fill` (files too large to hold in memory).
std::expected<void, std::string> write_atomic_with(const std::filesystem::path& path, const Fill& fill,
                                                   const WriteOptions& options = {});

// The temporary file a write of `path` uses in this process (for tests and sweeps).
std::filesystem::path temp_path(const std::filesystem::path& path, const WriteOptions& options = {});

// Why a file was not read.
struct ReadError {
  enum class Kind { system, not_regular, too_large };
  Kind kind = Kind::system;
  int code = 0;        // the errno of a system failure
  std::string reason;  // the system's text, "not a regular file" or "larger than ..."
  bool missing() const { return kind == Kind::system && code == ENOENT; }
};

// The whole of a data file. It is opened without blocking (a FIFO cannot hang the reader),
// accepted only when the open descriptor is a regular file, and refused when larger than
// `limit` bytes, so no file in a data folder can hang or exhaust the program.
std::expected<std::string, ReadError> read_raw(const std::filesystem::path& path, std::uint64_t limit);
// The same; the error is "{path}: {reason}".
std::expected<std::string, std::string> read(const std::filesystem::path& path, std::uint64_t limit);

// "12 MiB", "64 KiB" or "100 bytes".
std::string size_text(std::uint64_t bytes);

// Flushes a folder's entries (after a rename or create in it).
std::expected<void, std::string> sync_folder(const std::filesystem::path& folder);

// Checks a name that comes from outside (an id, a slug, a file name in an archive, a
// server's answer) before it becomes one path component: not empty, no separators,
// not "." or "..", no NUL, no drive letter, no trailing dot or space.
std::expected<std::filesystem::path, std::string> safe_component(std::string_view name);

}  // namespace corvane::files
