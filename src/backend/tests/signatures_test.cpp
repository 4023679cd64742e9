#include "backend/signatures.hpp"

#include <gtest/gtest.h>

#include "backend/release_tags.hpp"

namespace corvane::backend {
namespace {

TEST(Base64, StrictStandardForm) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"YQ", std::nullopt},        // padding required
      {"YR==", std::nullopt},      // bits under the padding
      {"Y===", std::nullopt},
      {"YQ==YWJj", std::nullopt},  // padding only at the end
      {"YW J", std::nullopt},
      {"YWJj\n", std::nullopt},
      {"YW-_", std::nullopt},      // URL-safe alphabet is another encoding
      {"=QQQ", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = decode_base64(c.text);
    EXPECT_EQ(got ? std::optional(*got) : std::nullopt, c.bytes) << c.text;
  }
  EXPECT_EQ(encode_base64("ab"), "YWI=");
}

TEST(KeyLines, OneBadLineSpoilsTheList) {
  const std::string key = encode_base64(std::string(32, 'k'));
  auto keys = parse_key_lines("# comment\n\n  " + key + "  \n");
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->size(), 1u);
  auto short_key = encode_base64(std::string(31, 'k'));
  EXPECT_EQ(parse_key_lines(key + "\n" + short_key).error(), short_key + ": not a 32-byte Ed25519 public key");
  EXPECT_FALSE(parse_key_lines(key + "\nnot-a-key"));
}

TEST(ChecksumLines, Form) {
  const std::string h(64, 'a');
  auto lines = parse_checksum_lines(h + "  corvane-linux.tar.gz\n" + h + "  sdk.json\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].second, "sdk.json");
  EXPECT_TRUE(parse_checksum_lines(h + " one-space\n").empty());
}

TEST(ReleaseTags, ChannelsTitlesAndOrder) {
  EXPECT_EQ(release_channel("nightly"), ReleaseChannel::nightly);
  EXPECT_EQ(release_channel("snapshot-1"), ReleaseChannel::snapshot);
  EXPECT_EQ(release_channel("v0.2.97"), ReleaseChannel::release);
  EXPECT_EQ(channel_tag_from_title(ReleaseChannel::nightly, "Nightly 2026-11-22 \xC2\xB7 f1bb66f"),
            "nightly-2026-11-22-f1bb66f");
  EXPECT_FALSE(channel_tag_from_title(ReleaseChannel::nightly, "Nightly 2026-11-22 \xC2\xB7 F1BB66F"));
  EXPECT_FALSE(channel_tag_from_title(ReleaseChannel::nightly, "Nightly 2026-11-22"));
  EXPECT_TRUE(compare_release_tags("v0.2.98", "v0.2.97") > 0);
  EXPECT_TRUE(compare_release_tags("v0.10.0", "v0.9.9") > 0);
  EXPECT_TRUE(compare_release_tags("v1.0", "v1.0.0") < 0);
  EXPECT_TRUE(compare_release_tags("nightly-2026-11-23", "nightly-2026-11-22-f1bb66f") > 0);
  EXPECT_TRUE(compare_release_tags("nightly-2026-11-23", "v0.2.97") > 0);
}

}  // namespace
}  // namespace corvane::backend
