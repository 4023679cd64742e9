#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "corvane/core/nbt.hpp"
#include "nbt_bytes.hpp"

namespace corvane::nbt {
namespace {

using test::Bytes;

constexpr NbtLimits callers = standard_limits;

using test::with_bytes;
using test::with_depth;
using test::with_nodes;

// Lists nested `count` deep, the innermost one empty.
Bytes nested_lists(std::size_t count) {
  Bytes b;
  b.root(9);
  for (std::size_t i = 1; i < count; ++i) b.u8(9).i32(1);
  b.u8(1).i32(0);
  return b;
}

struct ErrorCase {
  const char* what;
  std::string input;
  NbtLimits limits;
  const char* message;
  std::uint64_t offset;
};

TEST(NbtReader, RefusesBadInputWithMessageAndOffset) {
  const ErrorCase cases[] = {
      {"empty input", "", callers, "truncated input", 0},
      {"byte limit 0 before looking at the input", Bytes().root(1).u8(5).str(), with_bytes(0), "byte limit exceeded", 0},
      {"Int cut short", Bytes().root(3).u16(7).str(), callers, "truncated input", 3},
      {"root name cut short", Bytes().u8(1).u16(5).raw("ab").str(), callers, "truncated input", 3},
      {"name length cut short", Bytes().u8(1).u8(0).str(), callers, "truncated input", 1},
      {"Long read crossing the byte limit", Bytes().root(4).i64(1).str(), with_bytes(6), "byte limit exceeded", 3},
      {"one value more than the node limit", Bytes().root(10).u8(3).str("a").i32(1).u8(3).str("b").i32(2).u8(0).str(),
       with_nodes(2), "node limit exceeded", 15},
      {"List count above the nodes left", Bytes().root(9).u8(3).i32(2'000'000).i32(0).str(), callers,
       "node limit exceeded", 8},
      {"List longer than the input", Bytes().root(9).u8(3).i32(100'000).i32(0).str(), callers, "truncated list", 8},
      {"List minimum past the byte limit", Bytes().root(9).u8(3).i32(10).repeat(0, 40).str(), with_bytes(20),
       "byte limit exceeded", 8},
      {"513 nested Lists", nested_lists(513).str(), callers, "depth limit exceeded", 3 + 5 * 512},
      {"Compound at the depth limit", Bytes().root(10).u8(10).str("a").u8(0).u8(0).str(), with_depth(1),
       "depth limit exceeded", 7},
      {"root tag 13", Bytes().root(13).str(), callers, "unknown tag type", 3},
      {"entry tag 14", Bytes().root(10).u8(14).str("x").str(), callers, "unknown tag type", 7},
      {"List of End with one element", Bytes().root(9).u8(0).i32(1).str(), callers, "invalid list element type", 8},
      {"List of tag 13 with one element", Bytes().root(9).u8(13).i32(1).str(), callers, "invalid list element type",
       8},
      {"List count -1", Bytes().root(9).u8(3).i32(-1).str(), callers, "negative collection length", 8},
      {"ByteArray count -1", Bytes().root(7).i32(-1).str(), callers, "negative collection length", 7},
      {"IntArray count -1", Bytes().root(11).i32(-1).str(), callers, "negative collection length", 7},
      {"LongArray count -1", Bytes().root(12).i32(-1).str(), callers, "negative collection length", 7},
      {"LongArray longer than the input", Bytes().root(12).i32(2).i64(1).str(), callers,
       "collection exceeds available bytes", 7},
      {"ByteArray of 2 GiB in a small input", Bytes().root(7).i32(0x7FFFFFFF).repeat(1, 10).str(), callers,
       "collection exceeds available bytes", 7},
      {"IntArray past the byte limit", Bytes().root(11).i32(2).i64(1).str(), with_bytes(10),
       "collection exceeds available bytes", 7},
      {"String with a four-byte sequence", Bytes().root(8).str("\xF0\x9F\x98\x80").str(), callers,
       "invalid Java modified UTF-8", 9},
      {"String ending inside a sequence", Bytes().root(8).str("ok\xE2\x82").str(), callers,
       "invalid Java modified UTF-8", 9},
      {"String starting with a continuation byte", Bytes().root(8).str("\x80").str(), callers,
       "invalid Java modified UTF-8", 6},
      {"two-byte lead without continuation", Bytes().root(8).str("\xC3z").str(), callers,
       "invalid Java modified UTF-8", 7},
      {"Compound name that does not decode", Bytes().root(10).u8(1).str("\x80").u8(5).u8(0).str(), callers,
       "invalid Java modified UTF-8", 7},
      {"String cut short", Bytes().root(8).u16(4).raw("ab").str(), callers, "truncated input", 5},
      {"Compound without its End", Bytes().root(10).u8(1).str("a").u8(1).str(), callers, "truncated input", 8},
  };
  for (const auto& c : cases) {
    auto read = read_root(c.input, c.limits);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), (NbtError{c.message, c.offset})) << c.what << ": " << to_string(read.error());
  }
}

TEST(NbtReader, ErrorDisplay) {
  EXPECT_EQ(to_string(NbtError{"truncated list", 8}), "NBT at byte 8: truncated list");
}

TEST(NbtReader, DepthLimitAllowsDepthsBelowIt) {
  auto deep = read_root(nested_lists(512), callers);
  ASSERT_TRUE(deep) << to_string(deep.error());
  EXPECT_TRUE(read_root(nested_lists(2), with_depth(2)));
  EXPECT_FALSE(read_root(nested_lists(3), with_depth(2)));
}

TEST(NbtReader, NodeLimitCountsEveryValue) {
  // A root Compound with a List of three Ints: 1 + 1 + 3 values.
  Bytes doc;
  doc.root(10).u8(9).str("l").u8(3).i32(3).i32(1).i32(2).i32(3).u8(0);
  EXPECT_TRUE(read_root(doc, with_nodes(5)));
  auto over = read_root(doc, with_nodes(4));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "node limit exceeded");
}

TEST(NbtReader, EndRootAndTrailingBytes) {
  auto end = read_root(std::string(1, '\0'), callers);
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->root.value.is<End>());
  EXPECT_TRUE(end->root.name.empty());
  EXPECT_EQ(end->consumed, 1u);

  Bytes doc;
  doc.u8(3).str("n").i32(42).raw("trailing");
  auto read = read_root(doc, callers);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->consumed, 8u);
  EXPECT_EQ(read->root.name, u"n");
  EXPECT_EQ(read->root.value, NbtValue(std::int32_t{42}));
}

TEST(NbtReader, DamagedRootNameIsEmptyButNotInsideACompound) {
  Bytes doc;
  doc.u8(3).str("\xF0\x80").i32(1);
  auto read = read_root(doc, callers);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->root.name.empty());
}

TEST(NbtReader, EmptyListsAcceptAnyElementTag) {
  for (std::uint8_t tag : {0, 3, 10, 13, 255}) {
    Bytes doc;
    doc.root(9).u8(tag).i32(0);
    auto read = read_root(doc, callers);
    ASSERT_TRUE(read) << int(tag);
    EXPECT_TRUE(read->root.value.as<List>()->empty());
  }
}

TEST(NbtReader, UnwrapsSingleEntryCompoundsUnderTheEmptyName) {
  Bytes doc;
  doc.root(9).u8(10).i32(4);
  doc.u8(3).str("").i32(7).u8(0);               // Int 7
  doc.u8(8).str("").str("text").u8(0);          // String
  doc.u8(1).str("a").u8(1).u8(1).str("b").u8(2).u8(0);  // two entries: stays
  doc.u8(1).str("n").u8(3).u8(0);               // one named entry: stays
  auto read = read_root(doc, callers);
  ASSERT_TRUE(read) << to_string(read.error());
  const auto& list = *read->root.value.as<List>();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], NbtValue(std::int32_t{7}));
  EXPECT_EQ(list[1], NbtValue(Units(u"text")));
  ASSERT_TRUE(list[2].is<Compound>());
  EXPECT_EQ(list[2].as<Compound>()->size(), 2u);
  ASSERT_TRUE(list[3].is<Compound>());
  EXPECT_EQ(*list[3].get("n"), NbtValue(std::int8_t{3}));
}

TEST(NbtReader, CompoundIsOrderedByCodeUnitsAndKeepsTheLaterDuplicate) {
  Bytes doc;
  doc.root(10);
  doc.u8(1).str("b").u8(1);
  doc.u8(1).str("\xEE\x80\x80").u8(2);              // U+E000
  doc.u8(1).str("\xED\xA0\xBD\xED\xB8\x80").u8(3);  // U+1F600 as two surrogates
  doc.u8(1).str("ab").u8(4);
  doc.u8(1).str("a").u8(5);
  doc.u8(1).str("b").u8(6);
  doc.u8(0);
  auto read = read_root(doc, callers);
  ASSERT_TRUE(read) << to_string(read.error());
  std::vector<Units> names;
  for (const auto& entry : *read->root.value.as<Compound>()) names.push_back(entry.name);
  // Surrogates (D800-DFFF) sort before U+E000 as code units.
  const std::vector<Units> expected = {u"a", u"ab", u"b", u"\U0001F600", u"\uE000"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(*read->root.value.get("b"), NbtValue(std::int8_t{6}));
  EXPECT_EQ(*read->root.value.get("\U0001F600"), NbtValue(std::int8_t{3}));
  EXPECT_EQ(read->root.value.get("missing"), nullptr);
  EXPECT_EQ(read->root.value.get("a")->get("a"), nullptr);
}

TEST(NbtReader, FloatsKeepTheirBitsExceptNegativeZero) {
  Bytes doc;
  doc.root(9).u8(10).i32(1);
  doc.u8(5).str("f0").i32(static_cast<std::int32_t>(0x80000000));
  doc.u8(6).str("d0").i64(static_cast<std::int64_t>(0x8000000000000000));
  doc.u8(5).str("fn").i32(0x7FC00123);
  doc.u8(6).str("dn").i64(static_cast<std::int64_t>(0xFFF0000000000001));
  doc.u8(0);
  auto read = read_root(doc, callers);
  ASSERT_TRUE(read) << to_string(read.error());
  const auto& c = read->root.value.as<List>()->at(0);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(*c.get("f0")->as<float>()), 0u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*c.get("d0")->as<double>()), 0u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(*c.get("fn")->as<float>()), 0x7FC00123u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*c.get("dn")->as<double>()), 0xFFF0000000000001u);
}

TEST(NbtReader, ArraysAndNumbersAreBigEndian) {
  Bytes doc;
  doc.root(10);
  doc.u8(2).str("s").u16(0xFFFE);
  doc.u8(4).str("l").i64(-5);
  doc.u8(7).str("b").i32(3).u8(0x80).u8(0).u8(0x7F);
  doc.u8(11).str("i").i32(2).i32(-1).i32(0x01020304);
  doc.u8(12).str("g").i32(1).i64(0x0102030405060708);
  doc.u8(0);
  auto read = read_root(doc, callers);
  ASSERT_TRUE(read) << to_string(read.error());
  const auto& v = read->root.value;
  EXPECT_EQ(*v.get("s"), NbtValue(std::int16_t{-2}));
  EXPECT_EQ(*v.get("l"), NbtValue(std::int64_t{-5}));
  EXPECT_EQ(*v.get("b"), NbtValue(ByteArray{-128, 0, 127}));
  EXPECT_EQ(*v.get("i"), NbtValue(IntArray{-1, 0x01020304}));
  EXPECT_EQ(*v.get("g"), NbtValue(LongArray{0x0102030405060708}));
}

TEST(ModifiedUtf8, Decoding) {
  struct Case {
    std::string bytes;
    std::optional<Units> units;
  };
  const Case cases[] = {
      {"", Units()},
      {std::string("a\0b", 3), Units(u"a\0b", 3)},
      {"\xC0\x80", Units(1, u'\0')},
      {"\xC3\xA9", Units(u"\u00E9")},
      {"\xE2\x82\xAC", Units(u"\u20AC")},
      {"\xED\xA0\x80", Units(1, static_cast<char16_t>(0xD800))},
      {"\xF0\x9F\x98\x80", std::nullopt},
      {"\xF8", std::nullopt},
      {"\xBF", std::nullopt},
      {"\xC3", std::nullopt},
      {"\xE2\x82", std::nullopt},
      {"\xE2\x28\xA1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_modified_utf8(c.bytes), c.units) << c.bytes;
}

TEST(ModifiedUtf8, TextConversionsAtTheEdge) {
  EXPECT_EQ(to_units("a\xC3\xA9\xF0\x9F\x98\x80"), Units(u"a\u00E9\U0001F600"));
  EXPECT_EQ(to_units("bad\xFF"), Units(u"bad\uFFFD"));
  EXPECT_EQ(to_text(u"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(to_text(Units(1, static_cast<char16_t>(0xDC00))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace corvane::nbt
