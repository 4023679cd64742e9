// File sources of the native tool chain: pinned assets from two sources, and GitHub before the
// mirror.

#include "releases/file_sources.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corvane/base/digest.hpp"
#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"
#include "mirror_catalog/tests/mirror_fixture.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::releases {
namespace {

// A source with a fixed answer that counts its calls.
class FixedSource final : public AssetSource {
 public:
  std::expected<std::optional<std::string>, std::string> answer;
  int calls = 0;
  explicit FixedSource(std::expected<std::optional<std::string>, std::string> a) : answer(std::move(a)) {}
  std::expected<std::optional<std::string>, std::string> fetch(std::string_view) override {
    ++calls;
    return answer;
  }
};

TEST(FileSources, PinnedAssetsFromTwoSources) {
  test::TempDir dir;
  test::ScopedEnv pages("CORVANE_MODS_PAGES_URL", "https://pages.example/mods");
  const std::string good = "icon bytes";
  const std::string bad = "icon bytez";
  const std::string url = maker::mods_pages_prefix() + "icons/a.png";
  const std::string list = fmt::format("{} {} mods/pages/icons/a.png\n", digest::sha256_hex(good), good.size());
  using Answer = std::expected<std::optional<std::string>, std::string>;
  const Answer none = std::optional<std::string>{};
  struct Case {
    const char* name;
    Answer primary;
    Answer fallback;
    std::optional<std::string> bytes;  // else the error begins with `error`
    std::string error;
    int fallback_calls;
  };
  for (const auto& c : std::vector<Case>{
           {"primary good", good, none, good, "", 0},
           {"primary bad, fallback none", bad, none, std::nullopt, "icons/a.png is not the file", 1},
           {"primary bad, fallback good", bad, good, good, "", 1},
           {"both without the file", none, none, std::nullopt, url + " answered 404", 1},
           {"primary error stops", std::unexpected(std::string("No connection: x")), good, std::nullopt,
            "No connection: x", 0},
       }) {
    SCOPED_TRACE(c.name);
    FixedSource primary(c.primary), fallback(c.fallback);
    auto fetched = fetch_pinned_asset(url, list, primary, fallback);
    EXPECT_EQ(fallback.calls, c.fallback_calls);
    if (c.bytes) {
      ASSERT_TRUE(fetched) << fetched.error();
      EXPECT_EQ(*fetched, *c.bytes);
    } else {
      ASSERT_FALSE(fetched);
      EXPECT_NE(fetched.error().find(c.error), std::string::npos) << fetched.error();
    }
  }
  FixedSource primary{std::optional<std::string>(good)}, fallback{std::optional<std::string>(good)};
  auto unlisted = fetch_pinned_asset(maker::mods_pages_prefix() + "icons/b.png", list, primary, fallback);
  EXPECT_EQ(unlisted.error(), "Corvane's mirror catalog doesn't list " + maker::mods_pages_prefix() +
                                  "icons/b.png, so it was not downloaded.");
  EXPECT_EQ(primary.calls + fallback.calls, 0);
}

TEST(FileSources, GithubFirst) {
  test::TempHome home;
  test::TestServer github;
  test::ScopedEnv mirror("CORVANE_RELEASE_MIRROR", "");
  github.add_file("/f", "from github");
  auto opened = open_github_or_mirror(github.url("/f"));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(release_mirror::read_to_end(**opened, 100), "from github");
  auto missing = open_github_or_mirror(github.url("/g"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), github.url("/g") + " answered 404");
  auto url = open_github_url(github.url("/g"));
  ASSERT_TRUE(url);
  EXPECT_FALSE(*url);
}

class PinnedMirrorCopy : public mirror_catalog::testing::MirrorFixture {
 protected:
  test::ScopedEnv pages{"CORVANE_MODS_PAGES_URL", "https://pages.example/mods"};
  const std::string good = "icon bytes";
  const std::string url = maker::mods_pages_prefix() + "icons/a.png";
  const std::string list = fmt::format("{} {} mods/pages/icons/a.png\n", digest::sha256_hex(good), good.size());
  const std::string copy_path = "/mods/pages/icons/a.png";
};

TEST_F(PinnedMirrorCopy, OnlyThePinnedBytesWhileGithubHidesTheMaker) {
  const std::string unknown =
      url + " is not the copy this launcher knows, so nothing from Corvane's download mirror was used.";
  struct Case {
    const char* name;
    bool hidden;
    std::optional<std::string> served;
    std::expected<std::optional<std::string>, std::string> result;
  };
  for (const auto& c : std::vector<Case>{
           {"the pinned copy", true, good, std::optional<std::string>(good)},
           {"GitHub shows the maker", false, good, std::optional<std::string>{}},
           {"one byte longer", true, good + "x", std::unexpected(unknown)},
           {"one byte changed", true, "icon bytez", std::unexpected(unknown)},
           {"not on the mirror", true, std::nullopt, std::unexpected(mirror.url(copy_path) + " answered 404")},
       }) {
    SCOPED_TRACE(c.name);
    if (c.hidden)
      hide();
    else
      show();
    mirror_catalog::reset_process_state();
    if (c.served)
      mirror.add_file(copy_path, *c.served);
    else
      mirror.remove(copy_path);
    mirror.reset_counters();
    EXPECT_EQ(fetch_pinned_from_mirror(url, list), c.result);
    if (!c.hidden) {
      EXPECT_EQ(mirror.requests(copy_path), 0u);
    }
  }
  hide();
  auto unlisted = fetch_pinned_from_mirror(maker::mods_pages_prefix() + "icons/b.png", list);
  ASSERT_TRUE(unlisted);
  EXPECT_FALSE(*unlisted);
}

}  // namespace
}  // namespace corvane::releases
