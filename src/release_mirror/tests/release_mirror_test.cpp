#include "release_mirror/release_mirror.hpp"

#include <gtest/gtest.h>

#include "corvane/base/digest.hpp"
#include "corvane/test/temp_home.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::release_mirror {
namespace {

TEST(DigestLine, Shapes) {
  const std::string h(64, 'a');
  struct Case {
    std::string line;
    bool ok;
  } cases[] = {
      {h + " 12 mods/pages/a.jar", true},
      {h + " +12 mods/pages/a.jar", true},
      {h + " 18446744073709551615 a", true},
      {h + " 18446744073709551616 a", false},
      {h + "  12 a", false},
      {h + " 12 a b", false},
      {h + " -1 a", false},
      {std::string(64, 'A') + " 1 a", false},
      {std::string(63, 'a') + " 1 a", false},
      {h + " 1 a//b", false},
      {h + " 1 /a", false},
      {h + " 1 a/./b", false},
      {h + " 1 a/../b", false},
      {h + " 1 a:b", false},
      {h + " 1 A-z_0+9.x/y", true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_digest_line(c.line).has_value(), c.ok) << c.line;
  auto parsed = parse_digest_line(h + " +12 mods/pages/a.jar");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size, 12u);
  EXPECT_EQ(parsed->path, "mods/pages/a.jar");
}

TEST(PinnedDigest, Lookups) {
  const std::string pages = maker::mods_pages_prefix();
  const std::string digest = "0123abcd" + std::string(56, 'e');
  const std::string commit = std::string(40, '7');
  const std::string list = "garbage line\r\n" + digest + " 5 mods/pages/site/a.js\r\n" + std::string(64, 'f') +
                           " 9 mods/releases/v1/mod.zip\n" + std::string(64, '1') + " 3 source/corvane/" + commit +
                           ".tar.gz\n" + std::string(64, '2') + " 4 source/corvane-mixins/" + commit + ".tar.gz";
  struct Case {
    std::string url;
    std::optional<std::string> sha;
  } cases[] = {
      {pages + "site/a.js", digest},
      {pages + "site/a.js?v=0123abcd", digest},
      {pages + "site/a.js?v=0123ABCD", std::nullopt},
      {pages + "site/a.js?v=9", std::nullopt},
      {pages + "site/a.js?x=0123abcd", std::nullopt},
      {pages + "site/a.js?v=", digest},
      {pages, std::nullopt},
      {pages + "site/a.js#top", std::nullopt},
      {maker::mods_releases_prefix() + "v1/mod.zip", std::string(64, 'f')},
      {maker::client_archive_prefix() + commit, std::string(64, '1')},
      {maker::client_archive_prefix() + std::string(40, '8'), std::nullopt},
      {maker::mixins_archive_prefix() + commit, std::string(64, '2')},
      {"https://elsewhere.example/site/a.js", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = pinned_digest_for_url(list, c.url);
    EXPECT_EQ(found ? std::optional(found->sha256) : std::nullopt, c.sha) << c.url;
  }
  EXPECT_EQ(mirror_path_for_url(maker::client_archive_prefix() + commit), "source/corvane/" + commit + ".tar.gz");
  EXPECT_EQ(pinned_digest_for_url(list, pages + "site/a.js")->size, 5u);
}

// A source that gives its bytes a few at a time, like a network body.
class Dribble final : public Reader {
 public:
  explicit Dribble(std::string bytes) : bytes_(std::move(bytes)) {}
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    std::size_t n = std::min<std::size_t>({buffer.size(), 3, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, buffer.data());
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

TEST(MirrorReaders, CapAndDigest) {
  const std::string body = "0123456789";
  const std::string sha = digest::sha256_hex(body);
  {
    CappedReader exact(std::make_unique<Dribble>(body), 10, "u");
    EXPECT_EQ(read_to_end(exact, 100).value(), body);
  }
  {
    CappedReader over(std::make_unique<Dribble>(body + "x"), 10, "https://m/f");
    auto read = read_to_end(over, 100);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "https://m/f on Corvane's download mirror is longer than 10 bytes, so nothing from it was installed.");
  }
  {
    auto reader = checking_reader(std::make_unique<Dribble>(body), sha, 10, "u");
    EXPECT_EQ(read_to_end(*reader, 100).value(), body);
    char b[4];
    EXPECT_EQ(reader->read(b).value(), 0u);
  }
  {
    std::string changed = body;
    changed.back() = 'x';
    auto reader = checking_reader(std::make_unique<Dribble>(changed), sha, 10, "https://m/f");
    auto read = read_to_end(*reader, 100);
    ASSERT_FALSE(read);
    const std::string mismatch =
        "https://m/f is not that file of the build this launcher knows by its tag, so nothing from Corvane's download "
        "mirror was installed.";
    EXPECT_EQ(read.error(), mismatch);
    char b[4];
    EXPECT_EQ(reader->read(b).error(), mismatch);
  }
}

TEST(MirrorReaders, OpenVerifiedAndSmallFiles) {
  const std::string known = "abc\n";
  auto ok = open_verified(std::make_unique<MemoryReader>(known), Exact{known}, "u");
  ASSERT_TRUE(ok);
  EXPECT_EQ(read_to_end(**ok, 100).value(), known);
  EXPECT_FALSE(open_verified(std::make_unique<MemoryReader>(known + "x"), Exact{known}, "u"));
  EXPECT_FALSE(open_verified(std::make_unique<MemoryReader>("abc"), Exact{known}, "u"));
  auto streamed = open_verified(std::make_unique<MemoryReader>(known), Digest{digest::sha256_hex(known)}, "u");
  ASSERT_TRUE(streamed);
  EXPECT_EQ(read_to_end(**streamed, 100).value(), known);

  EXPECT_EQ(check_small_file(known, known, "u").value(), known);
  MemoryReader huge(known + std::string(1000, 'x'));
  EXPECT_FALSE(fetch_small_file(huge, known, "u"));
  char rest[2000];
  EXPECT_EQ(huge.read(rest).value(), 999u);  // one byte past the known length was read, no more
  auto longer = check_small_file(known + "!", known, "https://m/SHA256SUMS");
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error(),
            "https://m/SHA256SUMS is not that file of the build this launcher knows by its tag, so nothing from "
            "Corvane's download mirror was installed.");
  EXPECT_TRUE(check_bytes(known, Digest{digest::sha256_hex(known)}, "u"));
  EXPECT_FALSE(check_bytes(known, Digest{digest::sha256_hex("other")}, "u"));
}

TEST(MirrorBuiltIns, ShippedEmpty) {
  EXPECT_TRUE(built_in_digest_list().empty());
  EXPECT_TRUE(built_in_releases().empty());
}

}  // namespace
}  // namespace corvane::release_mirror
