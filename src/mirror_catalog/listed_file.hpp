#pragma once

// Accepting a file fetched from the release mirror only when it is byte for byte the file
// the signed mirror catalogue lists.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "release_mirror/release_mirror.hpp"

namespace corvane::mirror_catalog {

// What the catalogue lists for the file.
struct ListedFileCheck {
  std::uint64_t size = 0;
  std::string sha256;        // lower-case hexadecimal
  std::string display_name;  // the file as messages name it
};

// Reads the stream (at most one byte beyond the listed size) and gives a stream over the
// same bytes from memory, or "{name} is not the file Corvane's mirror catalog lists, so it
// was not used." / "Download interrupted: {error}". The stream is closed in every case.
std::expected<std::unique_ptr<release_mirror::Reader>, std::string> check_listed_file(
    const ListedFileCheck& listed, std::unique_ptr<release_mirror::Reader> stream);

}  // namespace corvane::mirror_catalog
