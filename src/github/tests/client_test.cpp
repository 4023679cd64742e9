#include "github/client.hpp"

#include <gtest/gtest.h>

#include "mirror_catalog/tests/mirror_fixture.hpp"

namespace corvane::github {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

class GithubClient : public mirror_catalog::testing::MirrorFixture {
 protected:
  test::TestServer github_mirror;
  test::ScopedEnv mirror_env{"CORVANE_GITHUB_MIRROR", github_mirror.base_url() + "/github/public/"};
  const std::string path = "/api/repos/corvane/corvane/releases";
  const std::string url = github.url(path);
  const std::string mirror_path = "/github/public/repos/corvane/corvane/releases";
  std::filesystem::path cache = home.launcher_home() / "cache" / "github";

  GithubClient() { show(); }

  GithubAnswer get(std::uint64_t now, bool refresh = false, std::string_view which = {}) {
    return github_get_with_mirror(which.empty() ? url : which, cache, now, refresh);
  }
  static Json body_of(const GithubAnswer& answer) {
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    if (!answer || !std::holds_alternative<Json>(*answer)) return nullptr;
    return std::get<Json>(*answer);
  }
  std::optional<github_cache::Kept> saved(std::string_view which = {}) const {
    std::string u = which.empty() ? url : std::string(which);
    return read_github_cache_entry(cache / github_cache_file_name(u), u);
  }
};

TEST_F(GithubClient, FreshForFiveMinutesThenConfirmedBy304) {
  github.add_file(path, R"([{"tag_name":"v0.2.98"}])");
  EXPECT_EQ(body_of(get(1000))[0]["tag_name"], "v0.2.98");
  EXPECT_EQ(body_of(get(1299))[0]["tag_name"], "v0.2.98");
  EXPECT_EQ(github.requests(path), 1u);
  const auto etag = saved()->etag;
  EXPECT_FALSE(etag.empty());

  // Refresh asks at once, with the saved tag, and takes the 304 as a confirmation.
  EXPECT_EQ(body_of(get(1100, true))[0]["tag_name"], "v0.2.98");
  EXPECT_EQ(github.requests(path), 2u);
  EXPECT_EQ(github.recorded(path)[1].header("If-None-Match"), etag);
  EXPECT_EQ(saved()->saved, 1100u);

  EXPECT_EQ(body_of(get(1400))[0]["tag_name"], "v0.2.98");
  EXPECT_EQ(github.requests(path), 3u);
  EXPECT_EQ(saved()->saved, 1400u);
  EXPECT_EQ(saved()->etag, etag);
  EXPECT_EQ(body_of(get(1699)).size(), 1u);
  EXPECT_EQ(github.requests(path), 3u);

  // A changed answer replaces the saved one.
  github.add_file(path, R"([{"tag_name":"v0.2.99"}])");
  EXPECT_EQ(body_of(get(1700))[0]["tag_name"], "v0.2.99");
  // A saved time in the future does not count as fresh.
  EXPECT_EQ(body_of(get(1000))[0]["tag_name"], "v0.2.99");
  EXPECT_EQ(github.requests(path), 5u);
}

TEST_F(GithubClient, WithoutETagNoConditionalRequestAndTokenIsSent) {
  test::ScopedEnv token("CORVANE_GITHUB_TOKEN", "secret token");
  github.add_file(path, "[]", test::ETag::none);
  ASSERT_TRUE(get(1000));
  EXPECT_EQ(saved()->etag, "");
  ASSERT_TRUE(get(2000));
  auto second = github.recorded(path)[1];
  EXPECT_EQ(second.header("If-None-Match"), "");
  EXPECT_EQ(second.header("Authorization"), "Bearer secret token");
}

TEST_F(GithubClient, NotFoundOutsideTheClientRepositoryIsMissing) {
  const std::string other = github.url("/api/repos/corvane/corvane-mods/releases");
  github.add_file("/api/repos/corvane/corvane-mods/releases", "[1]");
  ASSERT_TRUE(get(1000, false, other));
  github.remove("/api/repos/corvane/corvane-mods/releases");
  auto answer = get(2000, false, other);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::holds_alternative<Missing>(*answer));
  EXPECT_EQ(github_mirror.total_requests(), 0u);
}

TEST_F(GithubClient, RateLimitFallsBackToTheGithubMirrorThenToTheSavedAnswer) {
  github.add_file(path, "[\"github\"]");
  ASSERT_TRUE(get(1000));
  github.set_standing_fault(path, test::Fault{.status = 403, .headers = {{"x-ratelimit-remaining", "0"}}});
  github_mirror.add_file(mirror_path, "[\"mirror\"]");
  EXPECT_EQ(body_of(get(2000)), Json::array({"mirror"}));
  EXPECT_EQ(saved()->etag, "");
  EXPECT_FALSE(saved()->mirror);
  EXPECT_EQ(github_mirror.recorded(mirror_path)[0].header("If-None-Match"), "");

  // Both fail: the saved answer is served, except to a fresh read.
  github_mirror.set_standing_fault(mirror_path, test::Fault{.status = 500});
  EXPECT_EQ(body_of(get(3000)), Json::array({"mirror"}));
  auto fresh = get(3000, true);
  ASSERT_FALSE(fresh);
  EXPECT_EQ(fresh.error(), "GitHub's rate limit was reached for your network, and Corvane's mirror of GitHub couldn't "
                           "help either (" + github_mirror.url(mirror_path) + " answered 500). Try again in a few minutes.");
  github_mirror.set_standing_fault(mirror_path, test::Fault{.status = 429});
  EXPECT_EQ(get(3000, true).error(), "GitHub's rate limit was reached for your network, and Corvane's mirror of GitHub "
                                     "couldn't help either (too many requests from this network). Try again in a few minutes.");
}

TEST_F(GithubClient, FailuresWithoutAnyMirror) {
  struct Case {
    test::Fault fault;
    std::string text;
  } cases[] = {
      {test::Fault{.status = 403}, url + " answered 403"},
      {test::Fault{.status = 401}, url + " answered 401"},
      {test::Fault{.status = 429}, "GitHub's rate limit was reached for your network"},
      {test::Fault{.status = 403, .headers = {{"Retry-After", "60"}}}, "GitHub's rate limit was reached for your network"},
  };
  test::ScopedEnv no_mirror("CORVANE_GITHUB_MIRROR", "");
  github.add_file(path, "[]");
  for (const auto& c : cases) {
    github.set_standing_fault(path, c.fault);
    auto answer = get(1000, true);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.text);
  }
  EXPECT_EQ(github_mirror.total_requests(), 0u);
  github.set_standing_fault(path, std::nullopt);
  github.remove(path);
  auto missing = get(1000, true);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(std::holds_alternative<Missing>(*missing));
}

TEST_F(GithubClient, A304WithoutASavedCopyIsNamed) {
  github.add_handler("GET", path, [](const httplib::Request&, httplib::Response& res) { res.status = 304; });
  github_mirror.add_file(mirror_path, "not json");
  auto answer = get(1000);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("GitHub answered 304 without a saved copy, and Corvane's mirror of GitHub "
                                         "couldn't help either ("))
      << answer.error();
}

TEST_F(GithubClient, ForeignCacheFileIsIgnoredAndOverwritten) {
  github.add_file(path, "[2]");
  save_github_cache_entry(cache / github_cache_file_name(url), "https://other", "", Json::array({1}), 1000, false);
  EXPECT_EQ(body_of(get(1001)), Json::array({2}));
  EXPECT_EQ(saved()->url, url);
}

TEST_F(GithubClient, ReleaseMirrorAnswersWhileTheGateIsOpen) {
  hide();
  mirror.add_file("/releases.json", "[]");
  const std::string commit = "abcdef1" + std::string(33, '0');
  const std::string tag = "nightly-2026-11-23-abcdef1-mirror.1";
  auto catalog = catalog_bytes(
      1, {{"releases", Json::array({Json{{"tag", tag},
                                         {"build", {{"title", "Nightly 2026-11-23"}, {"published_at", "2026-11-23T10:00:00Z"}, {"commit", commit}}},
                                         {"files", Json::array({Json{{"name", "corvane-linux.tar.gz"}, {"path", "b/c.tar.gz"}, {"size", 4}, {"sha256", std::string(64, 'a')}}})}}})}});
  publish(catalog);
  github.add_file(path, "[]");
  github.set_standing_fault(path, test::Fault{.status = 429});
  auto answer = body_of(get(1000));
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].dump(),
            R"({"tag_name":")" + tag +
                R"(","name":"Nightly 2026-11-23","body":"","draft":false,"prerelease":false,"published_at":"2026-11-23T10:00:00Z","assets":[{"name":"corvane-linux.tar.gz","size":4}]})");
  EXPECT_TRUE(saved()->mirror);
  EXPECT_EQ(github_mirror.total_requests(), 0u);
  EXPECT_EQ(body_of(get(1100)).size(), 1u);

  // Once GitHub shows the maker again, the mirror's entry is dropped and GitHub is asked.
  show();
  manual.advance(31s);
  github.set_standing_fault(path, std::nullopt);
  EXPECT_EQ(body_of(get(1200)), Json::array());
  EXPECT_FALSE(saved()->mirror);
}

TEST_F(GithubClient, ReleaseMirrorAnswerPinsBuiltInReleases) {
  hide();
  std::vector<release_mirror::BuiltInRelease> table{
      {"nightly", "nightly-2026-11-22-f1bb66f", "", "SHA256SUMS.v2.sig", "", "2026-11-22T21:01:10Z"},
      {"v0.2.97", "v0.2.97", "", "SHA256SUMS.sig", "", "2026-10-28T20:57:32Z"}};
  mirror.add_file("/releases.json", Json::array({Json{{"tag_name", "nightly"}, {"name", "Nightly 2026-11-22 \xC2\xB7 f1bb66f"}},
                                                 Json{{"tag_name", "v0.2.97"}, {"published_at", "forged"}},
                                                 Json{{"tag_name", "v0.3.0"}}})
                                        .dump());
  const auto base = mirror.base_url();
  auto list = mirror_release_answer(url, base, table);
  ASSERT_TRUE(list && *list);
  ASSERT_EQ((*list)->size(), 2u);
  EXPECT_EQ((**list)[1]["published_at"], "2026-10-28T20:57:32Z");
  auto tag = mirror_release_answer(url + "/tags/v0.2.97", base, table);
  ASSERT_TRUE(tag && *tag);
  EXPECT_EQ((**tag)["tag_name"], "v0.2.97");
  auto unknown = mirror_release_answer(url + "/tags/v0.3.0", base, table);
  ASSERT_TRUE(unknown && !*unknown);
  EXPECT_EQ(unknown->error().kind, RequestFailure::Kind::not_found);
  auto second_page = mirror_release_answer(url + "?page=2", base, table);
  ASSERT_TRUE(second_page && *second_page);
  EXPECT_EQ(**second_page, Json::array());
  EXPECT_FALSE(mirror_release_answer(github.url("/api/repos/corvane/corvane/commits"), base, table));
  EXPECT_FALSE(mirror_release_answer(url + "/tags/a/b", base, table));
  mirror.remove("/releases.json");
  auto gone = mirror_release_answer(url, base, table);
  ASSERT_TRUE(gone && !*gone);
  EXPECT_EQ(gone->error().text, base + "/releases.json answered 404");
}

TEST(GithubRequests, RedirectsAndDeadlines) {
  test::TestServer server;
  server.add_redirect("/moved", "/target");
  server.add_file("/target", "{}");
  auto refused = mirror_get_json(server.url("/moved"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text,
            server.url("/moved") + " answered with a redirect, which Corvane's mirror never sends: refused");
  EXPECT_TRUE(mirror_get_json(server.url("/target")));
  server.add_file("/slow", std::string(64, 'x'));
  server.set_standing_fault("/slow", test::Fault{.slow_chunk = 1, .slow_delay = 200ms});
  downloads::HttpRequest request;
  request.url = server.url("/slow");
  auto late = send_with_deadline(request, 1s);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text, "No connection: " + server.url("/slow") + " didn't answer within 1 s");
}

}  // namespace
}  // namespace corvane::github
