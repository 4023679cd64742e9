#include "backend/release_tags.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace corvane::backend {
namespace {

using Key = ReleaseTagKey;
using Numbers = Key::Numbers;
using Version = Key::Version;
using NightlyDate = Key::NightlyDate;

constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();

std::string describe(const Key& key) {
  std::string out;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Numbers>) {
          out = "Numbers[";
          for (auto n : v.values) out += std::to_string(n) + ",";
          out += "]";
        } else if constexpr (std::is_same_v<T, Version>) {
          out = "Version " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) +
                (v.has_no_pre_release ? "" : " pre");
          for (const auto& id : v.pre_release)
            out += id.index() == 0 ? " #" + std::to_string(std::get<0>(id)) : " '" + std::get<1>(id) + "'";
        } else {
          out = "NightlyDate " + v.date;
        }
      },
      key.value);
  return out;
}

Key numbers(std::vector<std::uint64_t> values) { return {Numbers{std::move(values)}}; }
Key version(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
            std::optional<std::vector<Key::Identifier>> pre = std::nullopt) {
  return {Version{major, minor, patch, !pre, pre.value_or(std::vector<Key::Identifier>{})}};
}
Key nightly(std::string date) { return {NightlyDate{std::move(date)}}; }

TEST(ReleaseTagKeys, Parse) {
  struct Case {
    std::string tag;
    Key key;
  };
  const Case cases[] = {
      // Dated nightlies: whatever follows the date is ignored; a malformed date is no nightly.
      {"nightly-2026-11-22-f1bb66f", nightly("2026-11-22")},
      {"nightly-2026-11-22", nightly("2026-11-22")},
      {"nightly-2025-1-15", numbers({})},
      // Versions, after "v" or "launcher@".
      {"v0.2.97", version(0, 2, 97)},
      {"launcher@0.2.110", version(0, 2, 110)},
      {"launcher@0.2.109-mirror.3", version(0, 2, 109, {{"mirror", 3u}})},
      {"v1.2.3-rc.2", version(1, 2, 3, {{"rc", 2u}})},
      {"v1.2.3-1", version(1, 2, 3, {{1u}})},
      {"v1.2.3-alpha-2.x", version(1, 2, 3, {{"alpha-2", "x"}})},
      {"v1.2.3-+4.+", version(1, 2, 3, {{4u, "+"}})},
      {"v+1.+2.+3", version(1, 2, 3)},
      {"v999.0.0", version(999, 0, 0)},
      {"v1.2.18446744073709551615", version(1, 2, u64_max)},
      {"v1.2.3-18446744073709551616", version(1, 2, 3, {{"18446744073709551616"}})},
      // Failed version attempts fall back to numbers.
      {"v2025.01.15", numbers({2025, 1, 15})},
      {"v1000.0.0", numbers({1000})},
      {"v1.2", numbers({1, 2})},
      {"v1.2.3.4", numbers({1, 2, 3, 4})},
      {"launcher@1.2.3-", numbers({1, 2, 3})},
      {"launcher@1.2.3-rc..1", numbers({1, 2, 3})},
      {"launcher@1.2.3+build", numbers({1, 2})},
      {"v1..3", numbers({1, 0, 3})},
      {"v18446744073709551616.0.1", numbers({0, 0, 1})},
      {"launcher@v1.2.3", numbers({1, 2, 3})},
      // Everything else is numbers.
      {"launcher-v0.2.50", numbers({0, 2, 50})},
      {"launcher-v1.2.0-rc.1", numbers({1, 2})},
      {"launcher-v", numbers({})},
      {"1.2.3", numbers({1, 2, 3})},
      {"V1.2.3", numbers({0, 2, 3})},
      {"latest", numbers({})},
      {"nightly", numbers({})},
      {"snapshot-2026-11-22-abc", numbers({})},
      {"", numbers({})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    auto key = parse_release_tag(c.tag);
    EXPECT_TRUE(key == c.key) << describe(key) << " instead of " << describe(c.key);
  }
}

TEST(ReleaseTagKeys, Order) {
  using O = std::strong_ordering;
  struct Case {
    std::string a, b;
    O order;
  };
  const Case cases[] = {
      // Kinds first: numbers, then versions, then dated nightlies.
      {"launcher-v9.9.9", "launcher@0.0.1", O::less},
      {"v2025.01.15", "v0.2.97", O::less},
      {"v1.2", "v0.0.1", O::less},
      {"v1.2.3.4", "v0.0.1", O::less},
      {"v1000.0.0", "v999.0.0", O::less},
      {"nightly-2000-01-01", "v999.999.999", O::greater},
      {"nightly-2026-11-23", "v0.2.97", O::greater},
      {"nightly-2026-11-23", "launcher@0.2.109-mirror.3", O::greater},
      {"", "v0.0.0", O::less},
      // Names without numbers are all the empty list, the lowest key.
      {"latest", "nightly", O::equal},
      {"nightly", "snapshot-anything", O::equal},
      {"snapshot", "", O::equal},
      {"nightly-2025-1-15", "latest", O::equal},
      {"latest", "v1", O::less},
      // Numbers: element by element, trailing zeros dropped, a prefix first.
      {"v1.0", "v1.0.0.0", O::equal},
      {"launcher-v1.2.0", "v1.2", O::equal},
      {"v1.2", "launcher-v1.2.3", O::less},
      {"v1.10", "v1.9.9.9", O::greater},
      {"v2026.01.15", "v2025.12.31", O::greater},
      // Versions: the three numbers, then a release after its pre-releases.
      {"v0.2.98", "v0.2.97", O::greater},
      {"v0.10.0", "v0.9.9", O::greater},
      {"v1.0.0", "v0.999.999", O::greater},
      {"v1.2.3", "launcher@1.2.3", O::equal},
      {"v+1.2.3", "v1.2.3", O::equal},
      {"v1.2.3-rc.1", "v1.2.3", O::less},
      {"v1.2.2", "v1.2.3-rc.1", O::less},
      {"launcher@0.2.109-mirror.3", "launcher@0.2.109-mirror.10", O::less},
      {"launcher@0.2.109-mirror.10", "launcher@0.2.109", O::less},
      {"launcher@0.2.109", "launcher@0.2.110-mirror.1", O::less},
      // Pre-release identifiers: numeric before text, numbers by value, texts by bytes,
      // a prefix first.
      {"v1.2.3-rc.2", "v1.2.3-rc.10", O::less},
      {"v1.2.3-1", "v1.2.3-alpha", O::less},
      {"v1.2.3-alpha", "v1.2.3-beta", O::less},
      {"v1.2.3-Beta", "v1.2.3-alpha", O::less},
      {"v1.2.3-ab", "v1.2.3-b", O::less},
      {"v1.2.3-a", "v1.2.3-ab", O::less},
      {"v1.2.3-z", "v1.2.3-\xC3\xA9", O::less},
      {"v1.2.3-alpha", "v1.2.3-alpha.1", O::less},
      {"v1.2.3-01", "v1.2.3-1", O::equal},
      // Dated nightlies by date alone.
      {"nightly-2026-11-23", "nightly-2026-11-22-f1bb66f", O::greater},
      {"nightly-2026-11-22-aaaaaaa", "nightly-2026-11-22-bbbbbbb", O::equal},
      {"nightly-2025-12-31-zzz", "nightly-2026-01-01-aaa", O::less},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_TRUE(compare_release_tags(c.a, c.b) == c.order);
    EXPECT_TRUE(compare_release_tags(c.b, c.a) == 0 <=> c.order);
  }
}

}  // namespace
}  // namespace corvane::backend

namespace corvane::backend {
namespace {

TEST(LauncherTags, VersionsAndMirrorBuilds) {
  EXPECT_EQ(mirror_build_label(), "0.2.109-mirror.3");
  EXPECT_EQ(running_launcher_tag(), "launcher@0.2.109-mirror.3");
  struct VersionCase {
    const char* tag;
    std::optional<std::string> version;
  } versions[] = {{"launcher@", std::nullopt},
                  {"launcher-v", std::nullopt},
                  {"launcher@x1", std::nullopt},
                  {"launcher-v0.2.50", "0.2.50"},
                  {"launcher@0.2.1-mirror.1", "0.2.1-mirror.1"},
                  {"v1.0.0", std::nullopt}};
  for (const auto& c : versions) EXPECT_EQ(launcher_tag_version(c.tag), c.version) << c.tag;
  EXPECT_EQ(launcher_tag_of("launcher@0.2.1"), "launcher@0.2.1");
  EXPECT_EQ(launcher_tag_of("abc"), "abc");
  EXPECT_EQ(launcher_tag_of("0.2.1"), "launcher@0.2.1");
  EXPECT_TRUE(compare_launcher_versions("0.2.110", "launcher@0.2.109") > 0);
  EXPECT_TRUE(compare_release_tags("launcher-v9.9.9", "launcher@0.0.1") < 0);
  EXPECT_TRUE(compare_release_tags("launcher@0.2.109-mirror.3", "launcher@0.2.109-mirror.10") < 0);
  EXPECT_TRUE(compare_release_tags("launcher@0.2.109-mirror.10", "launcher@0.2.109") < 0);
  EXPECT_TRUE(compare_release_tags("launcher@0.2.109", "launcher@0.2.110-mirror.1") < 0);

  EXPECT_TRUE(is_mirror_launcher_tag("launcher@0.2.109-MIRROR"));
  EXPECT_TRUE(is_mirror_launcher_tag("launcher@0.2.109-mirror+x.1"));
  EXPECT_FALSE(is_mirror_launcher_tag("launcher@0.2.109-mirrors.1"));
  EXPECT_FALSE(is_mirror_launcher_tag("launcher-v0.2.109-mirror.1"));
  struct ParseCase {
    const char* tag;
    std::optional<std::pair<std::string, std::uint64_t>> parsed;
  } parses[] = {
      {"launcher@0.2.109-mirror.3", std::pair<std::string, std::uint64_t>{"0.2.109", 3}},
      {"launcher@0.2.109-mirror.0", std::pair<std::string, std::uint64_t>{"0.2.109", 0}},
      {"launcher@0.2.109-MIRROR.3", std::nullopt},
      {"launcher@0.2.109-mirror.03", std::nullopt},
      {"launcher@00.2.109-mirror.3", std::nullopt},
      {"launcher@0.2-mirror.3", std::nullopt},
      {"launcher@0.2.109-mirror.3x", std::nullopt},
      {"launcher@0.2.109-mirror.18446744073709551616", std::nullopt},
  };
  for (const auto& c : parses) EXPECT_EQ(parse_mirror_launcher_tag(c.tag), c.parsed) << c.tag;

  EXPECT_FALSE(mirror_replace_refusal("launcher@0.2.110", std::string("0.2.109-mirror.3")));
  EXPECT_FALSE(mirror_replace_refusal("launcher@0.2.109-mirror.4", std::string("0.2.109-mirror.3")));
  EXPECT_EQ(mirror_replace_refusal("launcher@0.2.110-mirror.1", std::string("0.2.109-mirror.3")),
            "launcher@0.2.110-mirror.1 from Corvane's download mirror was not installed: it replaces only an older "
            "mirror build of the same version, and the launcher in place is 0.2.109-mirror.3.");
  EXPECT_EQ(mirror_replace_refusal("launcher@0.2.109-mirror.4", std::nullopt),
            "launcher@0.2.109-mirror.4 from Corvane's download mirror was not installed: it replaces only an older "
            "mirror build of the same version, and the launcher in place is one whose version can't be read.");
}

TEST(ReleaseTagParts, NumbersTextsAndEmptyParts) {
  using Parts = std::vector<ReleaseTagKey::Identifier>;
  struct Case {
    std::string_view text;
    std::optional<Parts> parts;
  };
  for (const auto& c : std::vector<Case>{
           {"rc.1", Parts{std::string("rc"), std::uint64_t{1}}},
           {"beta..2", std::nullopt},
           {"+7", Parts{std::uint64_t{7}}},
           {"-7", Parts{std::string("-7")}},
           {"+", Parts{std::string("+")}},
           {"18446744073709551616", Parts{std::string("18446744073709551616")}},
           {"alpha", Parts{std::string("alpha")}},
       }) {
    EXPECT_EQ(release_tag_parts(c.text), c.parts) << c.text;
  }
}

}  // namespace
}  // namespace corvane::backend
