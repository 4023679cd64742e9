#include "mirror_catalog/lookups.hpp"

#include <gtest/gtest.h>

#include "mirror_fixture.hpp"
#include "release_mirror/maker.hpp"
#include "mirror_catalog/catalog_answers.hpp"

namespace corvane::mirror_catalog {
namespace {

using namespace std::chrono_literals;

class Lookups : public testing::MirrorFixture {
 protected:
  test::TestServer second;
  const std::string bytes = "mirrored bytes";
  const std::string sha = digest::sha256_hex(bytes);
  const std::string jar = maker::mods_pages_prefix() + "a.jar";

  SharedCatalog catalog(std::vector<std::string> extra_bases) {
    MirrorCatalog c;
    c.seq = 1;
    c.bases = std::move(extra_bases);
    c.objects = {{jar, "objects/a.jar", bytes.size(), sha},
                 {jar, "objects/a-old.jar", 3, "0123" + std::string(60, 'f')}};
    CatalogRelease nightly{"nightly-2026-11-24-bbbbbbb-mirror.1",
                           CatalogBuild{"Nightly 2026-11-24", "2026-11-24T10:00:00Z", "bbbbbbb" + std::string(33, '0'),
                                        "", "2026-11-24", "bbbbbbb"},
                           {{"corvane-linux.tar.gz", "b/linux.tar.gz", 4, std::string(64, 'a')}}};
    CatalogRelease older = nightly;
    older.tag = "nightly-2026-11-23-aaaaaaa-mirror.1";
    older.build->notes = "notes";
    CatalogRelease sdk{"sdk-" + std::string(40, '0'), std::nullopt, {{"sdk.json", "s/sdk.json", 2, std::string(64, 'c')}}};
    c.releases = {older, nightly, sdk};
    return with_bases(std::move(c), mirror.base_url() + "/", std::string(64, 'e'));
  }
};

TEST_F(Lookups, ListedFilesAndAddresses) {
  auto c = catalog({});
  auto file = find_file(*c, "sdk-" + std::string(40, '0'), "sdk.json");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->urls, std::vector<std::string>{mirror.base_url() + "/s/sdk.json"});
  EXPECT_FALSE(find_file(*c, "sdk-" + std::string(40, '0'), "other"));
  EXPECT_TRUE(check_listed(*c, "sdk-" + std::string(40, '0'), "sdk.json", std::string(64, 'c')));
  EXPECT_EQ(check_listed(*c, "x", "y", "z").error(), "Corvane's mirror catalog doesn't list x/y now");
  EXPECT_EQ(check_listed(*c, "sdk-" + std::string(40, '0'), "sdk.json", "z").error(),
            "Corvane's mirror catalog lists other bytes for sdk-" + std::string(40, '0') + "/sdk.json now");

  struct Case {
    std::string address;
    std::optional<std::string> path;
  } cases[] = {
      {jar, "objects/a.jar"},
      {jar + "?v=0123", "objects/a-old.jar"},
      {jar + "?v=" + sha.substr(0, 8), "objects/a.jar"},
      {jar + "?v=", std::nullopt},
      {jar + "?x=1", std::nullopt},
      {jar + "?v=9999", std::nullopt},
      {maker::mods_pages_prefix() + "b.jar", std::nullopt},
  };
  for (const auto& k : cases) {
    auto found = find_listed_url(*c, k.address);
    EXPECT_EQ(found ? std::optional(found->urls[0].substr(mirror.base_url().size() + 1)) : std::nullopt, k.path)
        << k.address;
  }
}

TEST_F(Lookups, BasesAreTriedInTurn) {
  hide();
  auto c = catalog({"http://127.0.0.1:1", second.base_url()});
  second.add_file("/objects/a.jar", bytes);
  // 404 at the first base and no connection at the next move on; the third serves.
  auto fetched = fetch_listed(*c, jar);
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(**fetched, bytes);
  EXPECT_EQ(mirror.requests("/objects/a.jar"), 1u);

  // Bytes that are not the listed ones are never handed out.
  second.add_file("/objects/a.jar", "mirrored bytez");
  fetched = fetch_listed(*c, jar);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), "Download interrupted: " + second.url("/objects/a.jar") +
                                 " is not that file of the build this launcher knows by its tag, so nothing from "
                                 "Corvane's download mirror was installed.");
  second.add_file("/objects/a.jar", bytes + "!");
  fetched = fetch_listed(*c, jar);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().ends_with("is longer than 14 bytes, so nothing from it was installed.")) << fetched.error();

  // Another error stops at its base.
  mirror.set_standing_fault("/objects/a.jar", test::Fault{.status = 500});
  fetched = fetch_listed(*c, jar);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), mirror.url("/objects/a.jar") + " answered 500");
  mirror.set_standing_fault("/objects/a.jar", std::nullopt);

  // Every base 404 (or unreachable): the first candidate is named, or the connection error.
  second.remove("/objects/a.jar");
  auto only_404 = catalog({second.base_url()});
  EXPECT_EQ(fetch_listed(*only_404, jar).error(), mirror.url("/objects/a.jar") + " answered 404");
  EXPECT_TRUE(fetch_listed(*c, jar).error().starts_with("No connection")) << fetch_listed(*c, jar).error();
  EXPECT_FALSE(*fetch_listed(*c, maker::mods_pages_prefix() + "b.jar"));
}

TEST_F(Lookups, LargeFilesStreamAndBrokenTransfersFail) {
  hide();
  std::string big(5u << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  MirrorCatalog c;
  c.seq = 1;
  c.objects = {{jar, "objects/big.bin", big.size(), digest::sha256_hex(big)}};
  auto loaded = with_bases(std::move(c), mirror.base_url(), std::string(64, 'e'));
  mirror.add_file("/objects/big.bin", big);
  auto fetched = fetch_listed(*loaded, jar);
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_TRUE(**fetched == big);
  mirror.push_fault("/objects/big.bin", test::Fault{.close_after = 3u << 20});
  fetched = fetch_listed(*loaded, jar);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().starts_with("Download interrupted: ")) << fetched.error();
}

TEST_F(Lookups, NothingIsAskedUnlessTheGateIsOpen) {
  auto c = catalog({second.base_url()});
  show();
  auto download = get_from_mirrors(*find_listed_url(*c, jar));
  ASSERT_TRUE(download);
  EXPECT_TRUE(std::holds_alternative<NotUsed>(*download));
  EXPECT_EQ(mirror.total_requests() + second.total_requests(), 0u);
}

TEST_F(Lookups, GithubShapedAnswers) {
  auto c = catalog({});
  const std::string releases = "https://api.github.com/repos/corvane/corvane/releases";
  test::ScopedEnv api("CORVANE_GITHUB_API_URL", "https://api.github.com");
  Json own = Json::array({Json{{"tag_name", "v0.2.98"}}});
  auto merged = merge_into_github_answer(releases, own, c.get());
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[1]["tag_name"], "nightly-2026-11-24-bbbbbbb-mirror.1");
  EXPECT_EQ(merged[2]["tag_name"], "nightly-2026-11-23-aaaaaaa-mirror.1");
  EXPECT_EQ(merged[2]["body"], "notes");
  EXPECT_EQ(merged[1]["body"], "");
  EXPECT_EQ(merge_into_github_answer(releases + "?per_page=100&page=1", own, c.get()).size(), 3u);
  EXPECT_EQ(merge_into_github_answer(releases + "?page=2", own, c.get()), own);
  EXPECT_EQ(merge_into_github_answer(releases, own, nullptr), own);
  EXPECT_EQ(merge_into_github_answer(releases + "/tags/nightly-2026-11-24-bbbbbbb-mirror.1", Json::object(), c.get())["name"],
            "Nightly 2026-11-24");
  Json sdk_answer{{"tag_name", "sdk"}, {"mirror", true}};
  EXPECT_EQ(merge_into_github_answer(releases + "/tags/sdk-" + std::string(40, '0'), sdk_answer, c.get()), sdk_answer);
  EXPECT_EQ(merge_into_release_list(Json::array(), c.get()).size(), 2u);
  EXPECT_EQ(merge_into_release_list(Json::object(), c.get()), Json::object());
}

TEST_F(Lookups, SavedMirrorAnswersAreBroughtUpToDate) {
  hide();
  const std::string commit = "abcdef1" + std::string(33, '0');
  const std::string tag = "nightly-2026-11-23-abcdef1-mirror.1";
  publish(catalog_bytes(
      1, {{"releases", Json::array({Json{{"tag", tag},
                                         {"build", {{"title", "Nightly new title"}, {"published_at", "2026-11-23T10:00:00Z"}, {"commit", commit}}},
                                         {"files", Json::array({Json{{"name", "f"}, {"path", "b/f"}, {"size", 4}, {"sha256", std::string(64, 'a')}}})}}})}}));
  Json saved = Json::array({Json{{"tag_name", tag}, {"name", "old title"}}, Json{{"tag_name", "gone"}}});
  auto fresh = mirror_catalog::refresh_mirrored_answer(saved);
  ASSERT_TRUE(fresh);
  ASSERT_EQ(fresh->size(), 1u);
  EXPECT_EQ((*fresh)[0]["name"], "Nightly new title");
  EXPECT_FALSE(mirror_catalog::refresh_mirrored_answer(Json{{"tag_name", "gone"}}));
}

}  // namespace
}  // namespace corvane::mirror_catalog
