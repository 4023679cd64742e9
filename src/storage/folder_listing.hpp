#pragma once

// Folder listing records: one block of the directory query with file identifiers, as the
// Windows folder walker reads it (FILE_ID_BOTH_DIR_INFO records, little-endian).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace corvane::storage {

struct FolderListingEntry {
  std::u16string name;  // the UTF-16 units as listed
  std::int64_t file_id = 0;
  std::uint64_t size = 0;  // the allocation size; a negative one counts as 0
  std::uint32_t attributes = 0;
  bool operator==(const FolderListingEntry&) const = default;
};

// The entries in record order without "." and "..", or "a folder listing record is
// malformed" for a block with a record reaching outside it or a bad name.
std::expected<std::vector<FolderListingEntry>, std::string> parse_folder_listing(const std::uint8_t* block,
                                                                                std::size_t length);

}  // namespace corvane::storage
