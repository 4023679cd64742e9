#pragma once

// Unpacks a release archive into an empty folder: only plain files and folders, every name
// one safe component per level, nothing written outside the folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace corvane::releases {

enum class ArchiveKind { tar_gz, zip };

struct UnpackLimits {
  std::uint64_t total_bytes = 16ull << 30;
  std::uint64_t entries = 200000;
};

// Links, hard links, devices and FIFOs are refused, as are absolute names and "..".
// Set-user and set-group bits are dropped; the execute bits stay. `destination` is created
// when missing. On failure what was written stays inside `destination`.
std::expected<void, std::string> unpack_archive(const std::filesystem::path& archive, ArchiveKind kind,
                                                const std::filesystem::path& destination,
                                                const UnpackLimits& limits = {});

}  // namespace corvane::releases
