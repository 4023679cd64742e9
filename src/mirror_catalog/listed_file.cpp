#include "mirror_catalog/listed_file.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "backend/signatures.hpp"

namespace corvane::mirror_catalog {

std::expected<std::unique_ptr<release_mirror::Reader>, std::string> check_listed_file(
    const ListedFileCheck& listed, std::unique_ptr<release_mirror::Reader> stream) {
  const bool unlimited = listed.size == std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t cap = unlimited ? listed.size : listed.size + 1;
  std::string bytes;
  std::array<char, 65536> buffer{};
  while (bytes.size() < cap) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), cap - bytes.size()));
    auto got = stream->read(std::span(buffer.data(), want));
    if (!got) return std::unexpected(fmt::format("Download interrupted: {}", got.error()));
    if (*got == 0) break;
    bytes.append(buffer.data(), *got);
  }
  stream.reset();
  // One byte more than listed is refused without hashing it.
  if (bytes.size() == listed.size && backend::sha256_hex(bytes) == listed.sha256)
    return std::make_unique<release_mirror::MemoryReader>(std::move(bytes));
  return std::unexpected(
      fmt::format("{} is not the file Corvane's mirror catalog lists, so it was not used.", listed.display_name));
}

}  // namespace corvane::mirror_catalog
