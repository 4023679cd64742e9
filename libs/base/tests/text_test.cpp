#include "corvane/base/text.hpp"

#include <gtest/gtest.h>

namespace corvane::text {
namespace {

TEST(Text, TrimTakesAsciiWhiteSpaceFromBothEnds) {
  EXPECT_EQ(trim(" \t\r\n\f\vproxy:8080 \n"), "proxy:8080");
  EXPECT_EQ(trim("  "), "");
  EXPECT_EQ(trim("a b"), "a b");
  EXPECT_EQ(trim("\xc2\xa0x"), "\xc2\xa0x");  // no-break space is not ASCII white space
}

TEST(Text, UnicodeWhiteSpaceTrimsAndSplits) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {" \u00a0a\u3000b\t", "a\u3000b", {"a", "b"}},
      {"\u2028\u0085 ", "", {}},
      {"", "", {}},
      {"-Xmx2G  -Dx=\"a b\"", "-Xmx2G  -Dx=\"a b\"", {"-Xmx2G", "-Dx=\"a", "b\""}},  // no quoting
      {"\xff x \xc2", "\xff x \xc2", {"\xff", "x", "\xc2"}},                        // broken bytes are text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
    EXPECT_EQ(white_space_words(c.text), c.words) << c.text;
  }
}

TEST(Text, SplitKeepsEmptyPieces) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split("1.2.3", '.'), (Pieces{"1", "2", "3"}));
  EXPECT_EQ(split("1..3.", '.'), (Pieces{"1", "", "3", ""}));
  EXPECT_EQ(split("", '.'), (Pieces{""}));
}

TEST(Text, PercentEncodingKeepsOnlyTheQuerySafeSigns) {
  EXPECT_EQ(percent_encode_query("Az09+-._@"), "Az09+-._@");
  EXPECT_EQ(percent_encode_query("v1 beta"), "v1%20beta");
  EXPECT_EQ(percent_encode_query("a/b?c=d&e#f%~"), "a%2Fb%3Fc%3Dd%26e%23f%25%7E");
  EXPECT_EQ(percent_encode_query(std::string_view("\xc3\xa9\0", 3)), "%C3%A9%00");
  EXPECT_EQ(percent_encode_query(""), "");
}

TEST(Text, AsciiLowerLeavesOtherBytes) { EXPECT_EQ(ascii_lower("HTTP://Ä.Example"), "http://Ä.example"); }

TEST(Text, Utf8ValidityIsStrict) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},          {"\xc3\xa9", true},     {"\xe2\x82\xac", true}, {"\xf0\x9f\x98\x80", true},
      {"\xc0\xaf", false},      {"\xe0\x80\xaf", false},  // overlong
      {"\xed\xa0\x80", false},  // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xc3", false},          {"\xe2\x82", false},     {"\x80", false},       {"\xff", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    // The lossy form keeps exactly the valid text.
    EXPECT_EQ(lossy_utf8(c.bytes) == c.bytes, c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Text, LossyUtf8ReplacesEachBadByte) {
  EXPECT_EQ(lossy_utf8("a\xff\xc3\xa9\xc0\xafz"), "a\xEF\xBF\xBD\xc3\xa9\xEF\xBF\xBD\xEF\xBF\xBDz");
  EXPECT_EQ(lossy_utf8("\xe2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short at the end
  EXPECT_EQ(lossy_utf8(""), "");
}

TEST(Text, HexDigitsByCase) {
  EXPECT_TRUE(all_hex("0123456789abcdef", HexCase::lower));
  EXPECT_FALSE(all_hex("ABCDEF", HexCase::lower));
  EXPECT_TRUE(all_hex("ABCDEFabcdef09", HexCase::any));
  for (const char* bad : {"g", "-1", " a", "0x1", "\xaa"}) {
    EXPECT_FALSE(all_hex(bad, HexCase::any)) << bad;
    EXPECT_FALSE(all_hex(bad, HexCase::lower)) << bad;
  }
}

}  // namespace
}  // namespace corvane::text

namespace corvane::text {
namespace {

TEST(Text, UnsignedNumbersRefuseSignsOtherThanPlusAndOverflow) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"0", 0},  {"+42", 42}, {"007", 7}, {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
      {"-1", std::nullopt}, {" 1", std::nullopt}, {"1x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_u64(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace corvane::text
