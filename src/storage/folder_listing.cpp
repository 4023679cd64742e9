#include "storage/folder_listing.hpp"

namespace corvane::storage {

namespace {

constexpr std::size_t header_bytes = 104;

template <class T>
T little_endian(const std::uint8_t* at) {
  std::uint64_t value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = value << 8 | at[i];
  return static_cast<T>(value);
}

}  // namespace

std::expected<std::vector<FolderListingEntry>, std::string> parse_folder_listing(const std::uint8_t* block,
                                                                                std::size_t length) {
  const auto malformed = std::unexpected(std::string("a folder listing record is malformed"));
  std::vector<FolderListingEntry> entries;
  std::size_t at = 0;
  for (;;) {
    const std::size_t remaining = length - at;
    if (remaining < header_bytes) return malformed;
    const std::uint8_t* record = block + at;
    const auto name_bytes = little_endian<std::uint32_t>(record + 60);
    if (name_bytes == 0 || name_bytes % 2 != 0 || name_bytes > remaining - header_bytes) return malformed;
    std::u16string name;
    for (std::size_t i = 0; i < name_bytes; i += 2) {
      const auto unit = little_endian<std::uint16_t>(record + header_bytes + i);
      if (unit == 0 || unit == u'/' || unit == u':' || unit == u'\\') return malformed;
      name += static_cast<char16_t>(unit);
    }
    if (name != u"." && name != u"..") {
      const auto size = little_endian<std::int64_t>(record + 48);
      entries.push_back({std::move(name), little_endian<std::int64_t>(record + 96),
                         size < 0 ? 0 : static_cast<std::uint64_t>(size), little_endian<std::uint32_t>(record + 56)});
    }
    const auto next = little_endian<std::uint32_t>(record);
    if (next == 0) return entries;
    if (next >= remaining || next < header_bytes + name_bytes || next % 8 != 0) return malformed;
    at += next;
  }
}

}  // namespace corvane::storage
