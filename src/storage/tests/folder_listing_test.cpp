#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/folder_listing.hpp"

namespace corvane::storage {
namespace {

using Block = std::vector<std::uint8_t>;

struct Record {
  std::u16string name;
  std::int64_t file_id = 7;
  std::int64_t allocation = 4096;
  std::uint32_t attributes = 0x20;
  std::optional<std::uint32_t> next;        // default: the record's size rounded up to 8, 0 for the last
  std::optional<std::uint32_t> name_bytes;  // default: the name's size
};

template <class T>
void put(Block& block, std::size_t at, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) block[at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

Block block_of(const std::vector<Record>& records) {
  Block block;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const auto& record = records[r];
    const std::size_t start = block.size();
    const std::size_t size = 104 + record.name.size() * 2;
    const std::size_t padded = (size + 7) / 8 * 8;
    block.resize(start + (r + 1 < records.size() ? padded : size));
    put<std::uint32_t>(block, start, record.next.value_or(r + 1 < records.size() ? padded : 0));
    put<std::int64_t>(block, start + 48, record.allocation);
    put<std::uint32_t>(block, start + 56, record.attributes);
    put<std::uint32_t>(block, start + 60, record.name_bytes.value_or(static_cast<std::uint32_t>(record.name.size() * 2)));
    put<std::int64_t>(block, start + 96, record.file_id);
    for (std::size_t i = 0; i < record.name.size(); ++i) put<std::uint16_t>(block, start + 104 + 2 * i, record.name[i]);
  }
  return block;
}

TEST(FolderListing, GivesEntriesInOrderWithoutDotsAndNegativeSizesAsZero) {
  const auto block = block_of({{u"."}, {u".."}, {u"save.dat", 11, 8192, 0x20}, {u"w\u00e9rld", -3, -1, 0x10}});
  auto entries = parse_folder_listing(block.data(), block.size());
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_EQ(*entries, (std::vector<FolderListingEntry>{{u"save.dat", 11, 8192, 0x20}, {u"w\u00e9rld", -3, 0, 0x10}}));

  const auto only_dot = block_of({{u"."}});
  EXPECT_EQ(parse_folder_listing(only_dot.data(), only_dot.size()).value(), std::vector<FolderListingEntry>{});
}

TEST(FolderListing, RefusesRecordsReachingOutsideOrBadNames) {
  struct Case {
    const char* label;
    Block block;
  } cases[] = {
      {"shorter than a header", Block(103, 0)},
      {"odd name length", block_of({{u"ab", 1, 0, 0, std::nullopt, 3}})},
      {"empty name", block_of({{u"", 1, 0, 0, std::nullopt, 0}})},
      {"name beyond the block", block_of({{u"ab", 1, 0, 0, std::nullopt, 8}})},
      {"next record beyond the block", block_of({{u"a", 1, 0, 0, 4096}})},
      {"next record not a multiple of 8", block_of({{u"abc", 1, 0, 0, 116}, {u"b"}})},
      {"next record overlapping the name", block_of({{u"abcdefgh", 1, 0, 0, 112}, {u"b"}})},
      {"a colon", block_of({{u"file:stream"}})},
      {"a slash", block_of({{u"a/b"}})},
      {"a backslash", block_of({{u"a\\b"}})},
      {"a zero unit", block_of({{std::u16string(u"a\0b", 3)}})},
      {"a bad second record", block_of({{u"good"}, {u"ba:d"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto entries = parse_folder_listing(c.block.data(), c.block.size());
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error(), "a folder listing record is malformed");
  }
}

}  // namespace
}  // namespace corvane::storage
