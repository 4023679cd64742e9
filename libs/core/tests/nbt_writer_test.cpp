#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>

#include "corvane/core/nbt.hpp"
#include "nbt_bytes.hpp"

namespace corvane::nbt {
namespace {

using test::Bytes;

constexpr NbtLimits callers = standard_limits;

using test::with_bytes;
using test::with_depth;
using test::with_nodes;

Compound compound(std::vector<CompoundEntry> entries) { return Compound::from_entries(std::move(entries)); }

NbtRoot root(NbtValue value, Units name = {}) { return NbtRoot{std::move(name), std::move(value)}; }

std::string written(const NbtRoot& r, const NbtLimits& limits = callers) {
  auto bytes = write_root(r, limits);
  EXPECT_TRUE(bytes) << to_string(bytes.error());
  return bytes ? *bytes : std::string();
}

NbtValue read_back(std::string_view bytes) {
  auto read = read_root(bytes, callers);
  EXPECT_TRUE(read) << to_string(read.error());
  return read ? read->root.value : NbtValue();
}

struct ErrorCase {
  const char* what;
  NbtRoot root;
  NbtLimits limits;
  const char* message;
  std::uint64_t offset;
};

TEST(NbtWriter, RefusesWithMessageAndOffsetAndNoOutput) {
  const ErrorCase cases[] = {
      {"byte limit 0", root(std::int8_t{1}), with_bytes(0), "byte limit exceeded", 0},
      {"Int one byte past the limit", root(std::int32_t{1}, u"n"), with_bytes(7), "byte limit exceeded", 4},
      {"LongArray past the limit stops at the element that does not fit", root(LongArray{1, 2, 3}), with_bytes(20),
       "byte limit exceeded", 15},
      {"text past the limit stops at the unit that does not fit", root(Units(u"\u00E9\u00E9\u00E9")), with_bytes(8),
       "byte limit exceeded", 7},
      {"one value more than the node limit",
       root(compound({{u"a", std::int8_t{1}}, {u"b", std::int32_t{2}}})), with_nodes(2), "node limit exceeded", 12},
      {"wrapper of a mixed List counts a node", root(List{std::int32_t{1}, Units(u"x")}), with_nodes(1),
       "node limit exceeded", 8},
      {"Compound at the depth limit", root(compound({{u"a", Compound()}})), with_depth(1), "depth limit exceeded", 7},
      {"wrapper at the depth limit", root(List{std::int32_t{1}, Units(u"x")}), with_depth(1), "depth limit exceeded",
       8},
      {"End in a List", root(List{std::int32_t{1}, End{}}), callers, "End cannot be a list element", 3},
      {"End as a named value", root(compound({{u"a", std::int32_t{1}}, {u"b", End{}}})), callers,
       "End cannot be a named value", 11},
      {"String of 65,536 encoded bytes", root(Units(65536, u'a')), callers, "string too long", 3},
      {"String of 65,536 bytes from two-byte units", root(Units(32768, u'\u00E9')), callers, "string too long", 3},
      {"String of 65,536 U+0000 units", root(Units(65536, u'\0')), callers, "string too long", 3},
      {"root name of 65,536 encoded bytes", root(std::int8_t{1}, Units(65536, u'a')), callers, "string too long", 1},
      {"Compound name of 65,536 encoded bytes", root(compound({{Units(21846, u'\u20AC'), std::int8_t{1}}})), callers,
       "string too long", 4},
  };
  for (const auto& c : cases) {
    auto bytes = write_root(c.root, c.limits);
    ASSERT_FALSE(bytes) << c.what;
    EXPECT_EQ(bytes.error(), (NbtError{c.message, c.offset})) << c.what << ": " << to_string(bytes.error());
  }
}

TEST(NbtWriter, ExactlyTheByteLimitIsWritten) {
  const auto r = root(std::int32_t{1}, u"n");
  EXPECT_EQ(written(r, with_bytes(8)).size(), 8u);
}

TEST(NbtWriter, EndRootIsOneByte) { EXPECT_EQ(written(root(End{})), std::string(1, '\0')); }

TEST(NbtWriter, EmptyListHasElementTagEnd) {
  // Read with element tag Int, written back with End.
  auto read = read_root(Bytes().root(9).u8(3).i32(0), callers);
  ASSERT_TRUE(read);
  EXPECT_EQ(written(read->root), Bytes().root(9).u8(0).i32(0).str());
}

TEST(NbtWriter, MixedListIsWrittenWrapped) {
  const List mixed{std::int32_t{1}, Units(u"x")};
  Bytes expected;
  expected.root(9).u8(10).i32(2);
  expected.u8(3).u16(0).i32(1).u8(0);
  expected.u8(8).u16(0).str("x").u8(0);
  const auto bytes = written(root(mixed));
  EXPECT_EQ(bytes, expected.str());
  EXPECT_EQ(read_back(bytes), NbtValue(mixed));
}

TEST(NbtWriter, CompoundThatLooksLikeAWrapperIsWrappedAgain) {
  const List list{compound({{u"", std::int8_t{5}}}), compound({{u"a", std::int8_t{1}}})};
  Bytes expected;
  expected.root(9).u8(10).i32(2);
  expected.u8(10).u16(0).u8(1).u16(0).u8(5).u8(0).u8(0);  // wrapper around {"": 5}
  expected.u8(1).str("a").u8(1).u8(0);                   // plain {"a": 1}
  const auto bytes = written(root(list));
  EXPECT_EQ(bytes, expected.str());
  EXPECT_EQ(read_back(bytes), NbtValue(list));
}

TEST(NbtWriter, TextEncoding) {
  struct Case {
    Units units;
    std::string bytes;
  };
  const Case cases[] = {
      {Units(1, u'\0'), "\xC0\x80"},
      // Too long in the two-byte form: every U+0000 goes as a raw 0x00, which reads back the same.
      {Units(32768, u'\0') + u"\u00E9", std::string(32768, '\0') + "\xC3\xA9"},
      {Units(1, static_cast<char16_t>(0xD800)), "\xED\xA0\x80"},
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
      {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
      {u"plain", "plain"},
  };
  for (const auto& c : cases) {
    Bytes expected;
    expected.root(8).str(c.bytes);
    EXPECT_EQ(written(root(c.units)), expected.str());
  }
  // 21,845 units of three bytes: exactly the 65,535 bytes the format allows.
  const auto longest = written(root(Units(21845, u'\u20AC')));
  EXPECT_EQ(longest.size(), 3u + 2u + 65535u);
  EXPECT_EQ(read_back(longest), NbtValue(Units(21845, u'\u20AC')));
}

TEST(NbtWriter, FloatBits) {
  const List floats{std::bit_cast<float>(0x7FC12345u), std::bit_cast<float>(0xFF800001u), -0.0f};
  const List doubles{std::bit_cast<double>(0xFFF0000000000001ull), -0.0};
  const auto f = written(root(floats));
  EXPECT_EQ(f, Bytes().root(9).u8(5).i32(3).i32(0x7FC00000).i32(0x7FC00000).i32(static_cast<std::int32_t>(0x80000000)).str());
  const auto d = written(root(doubles));
  EXPECT_EQ(d, Bytes()
                   .root(9)
                   .u8(6)
                   .i32(2)
                   .i64(0x7FF8000000000000)
                   .i64(static_cast<std::int64_t>(0x8000000000000000))
                   .str());
}

TEST(NbtWriter, CompoundEntriesInNameOrder) {
  Bytes file;
  file.root(10).u8(1).str("b").u8(2).u8(1).str("a").u8(1).u8(1).str("B").u8(3).u8(0);
  auto read = read_root(file, callers);
  ASSERT_TRUE(read);
  EXPECT_EQ(written(read->root),
            Bytes().root(10).u8(1).str("B").u8(3).u8(1).str("a").u8(1).u8(1).str("b").u8(2).u8(0).str());
}

// A fixed-seed generator of trees with every variant, mixed Lists, NaNs, U+0000 and
// unpaired surrogates.
class TreeMaker {
 public:
  explicit TreeMaker(unsigned seed) : rng_(seed) {}

  NbtValue value(int depth) {
    const int tag = pick(1, depth > 3 ? 8 : 12);
    switch (tag) {
      case 1:
        return static_cast<std::int8_t>(rng_());
      case 2:
        return static_cast<std::int16_t>(rng_());
      case 3:
        return static_cast<std::int32_t>(rng_());
      case 4:
        return static_cast<std::int64_t>(rng64());
      case 5: {
        auto bits = static_cast<std::uint32_t>(rng_());
        if (pick(0, 4) == 0) bits = 0x7F800000u | (bits & 0x807FFFFFu) | 1u;  // a NaN with payload
        if (bits == 0x80000000u) bits = 0;
        return std::bit_cast<float>(bits);
      }
      case 6: {
        auto bits = rng64();
        if (pick(0, 4) == 0) bits = 0x7FF0000000000000ull | (bits & 0x800FFFFFFFFFFFFFull) | 1u;
        if (bits == 0x8000000000000000ull) bits = 0;
        return std::bit_cast<double>(bits);
      }
      case 7: {
        ByteArray a(pick(0, 20));
        for (auto& x : a) x = static_cast<std::int8_t>(rng_());
        return a;
      }
      case 8:
        return text();
      case 9: {
        List list;
        const int n = pick(0, 5);
        const bool mixed = pick(0, 1) == 1;
        NbtValue first = value(depth + 1);
        for (int i = 0; i < n; ++i) {
          NbtValue v = mixed ? value(depth + 1) : same_variant(first, depth + 1);
          list.push_back(std::move(v));
        }
        if (pick(0, 3) == 0) list.push_back(compound({{u"", value(depth + 1)}}));
        return list;
      }
      case 10: {
        std::vector<CompoundEntry> entries;
        const int n = pick(0, 5);
        for (int i = 0; i < n; ++i) entries.push_back({text(), value(depth + 1)});
        return compound(std::move(entries));
      }
      case 11: {
        IntArray a(pick(0, 10));
        for (auto& x : a) x = static_cast<std::int32_t>(rng_());
        return a;
      }
      default: {
        LongArray a(pick(0, 10));
        for (auto& x : a) x = static_cast<std::int64_t>(rng64());
        return a;
      }
    }
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::uint64_t rng64() { return (static_cast<std::uint64_t>(rng_()) << 32) | rng_(); }
  Units text() {
    static const char16_t alphabet[] = {u'a', u'b', u'Z', u'\0', u'\u00E9', u'\u07FF', u'\u0800', u'\u20AC',
                                        static_cast<char16_t>(0xD83D), static_cast<char16_t>(0xDE00), u'\uFFFF'};
    Units t;
    const int n = pick(0, 6);
    for (int i = 0; i < n; ++i) t.push_back(alphabet[pick(0, std::size(alphabet) - 1)]);
    return t;
  }
  NbtValue same_variant(const NbtValue& like, int depth) {
    for (;;) {
      NbtValue v = value(depth);
      if (v.tag() == like.tag()) return v;
    }
  }

  std::mt19937 rng_;
};

TEST(NbtRoundTrip, ReadWriteReadGivesAnEqualTree) {
  TreeMaker maker(20261217);
  for (int i = 0; i < 300; ++i) {
    NbtRoot original{u"root \u0000 \xD800", maker.value(0)};
    const auto first = written(original);
    auto read = read_root(first, callers);
    ASSERT_TRUE(read) << to_string(read.error());
    EXPECT_EQ(read->consumed, first.size());
    // Equal to what was written (NaNs compare equal whatever their payload).
    EXPECT_EQ(read->root, original) << "tree " << i;
    const auto second = written(read->root);
    EXPECT_EQ(second, first) << "tree " << i;
    auto again = read_root(second, callers);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->root, read->root) << "tree " << i;
  }
}

TEST(NbtRoundTrip, EveryDocumentReadIsWrittenBack) {
  // Raw 0x00 bytes read as U+0000, whose usual two-byte form would not fit the length.
  const std::string zeros(40000, '\0');
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"String of raw zeros", Bytes().root(8).str(zeros).str()},
      {"a few raw zeros, written under the byte limit they were read under", Bytes().root(8).str(std::string("a\0\0b", 4)).str()},
      {"String of 65,535 raw zeros", Bytes().root(8).str(std::string(65535, '\0')).str()},
      {"raw zeros after a two-byte unit", Bytes().root(8).str("\xC3\xA9" + zeros).str()},
      {"raw zeros among overlong zeros", Bytes().root(8).str("\xC0\x80" + zeros + "\xC0\x80").str()},
      {"Compound name of raw zeros", Bytes().root(10).u8(1).str(zeros).u8(7).u8(0).str()},
      {"root name of raw zeros", Bytes().u8(1).str(zeros).u8(7).str()},
  };
  for (const auto& c : cases) {
    auto read = read_root(c.bytes, callers);
    ASSERT_TRUE(read) << c.what << ": " << to_string(read.error());
    // Written under the byte limit the reader had, and read back unchanged.
    auto bytes = write_root(read->root, with_bytes(read->consumed));
    ASSERT_TRUE(bytes) << c.what << ": " << to_string(bytes.error());
    auto again = read_root(*bytes, callers);
    ASSERT_TRUE(again) << c.what;
    EXPECT_EQ(again->root, read->root) << c.what;
  }
}

TEST(NbtRoundTrip, LimitsAgreeBetweenReaderAndWriter) {
  // What the writer accepts under some limits, the reader accepts under the same limits.
  List deep = List{};
  for (int i = 0; i < 511; ++i) deep = List{NbtValue(std::move(deep))};
  const auto bytes = written(root(deep));
  EXPECT_TRUE(read_root(bytes, callers));
  auto too_deep = write_root(root(List{NbtValue(std::move(deep))}), callers);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message, "depth limit exceeded");
  EXPECT_TRUE(read_root(bytes, with_bytes(bytes.size())));
  EXPECT_FALSE(read_root(bytes, with_bytes(bytes.size() - 1)));
}

}  // namespace
}  // namespace corvane::nbt
