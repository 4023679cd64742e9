#pragma once

// Downloads an archive whose SHA-256 is known before the download starts: streamed into a
// part file beside the destination, hashed on the way, moved into place only when the
// digest matches. A failure leaves neither the destination changed nor a part file behind.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::releases {

// A download whose size is unknown stops here, so a server cannot fill the disk.
inline constexpr std::uint64_t unknown_size_cap = 16ull << 30;

// Fraction of the download done, 0 to 1.
using DownloadProgressSink = std::function<void(double fraction)>;

// `size` is the published size (0: unknown); more bytes than that fail the download before
// the digest is looked at. `label` names the download in the mismatch sentence.
std::expected<void, std::string> download_verified(std::string_view url, std::uint64_t size, std::string_view label,
                                                   std::string_view expected_sha256,
                                                   const std::filesystem::path& destination,
                                                   const DownloadProgressSink& progress = {});

// "<destination>.part-<pid>".
std::filesystem::path part_file_path(const std::filesystem::path& destination);

}  // namespace corvane::releases
