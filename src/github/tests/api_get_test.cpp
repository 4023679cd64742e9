// The plain GitHub GET: the token's one destination, retries and the three outcomes.

#include <gtest/gtest.h>

#include "corvane/base/clock.hpp"
#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"
#include "github/client.hpp"

namespace corvane::github {
namespace {

using namespace std::chrono_literals;

class ApiGet : public ::testing::Test {
 protected:
  test::TempHome home;
  test::TestServer api;
  test::TestServer other;
  test::ScopedEnv root{"CORVANE_GITHUB_API_URL", api.base_url() + "/api"};
  test::ScopedEnv token{"CORVANE_GITHUB_TOKEN", "t0ken"};
  ManualClock manual;
  ScopedClock scoped{manual};
};

TEST_F(ApiGet, TheTokenGoesToTheApiOnly) {
  api.add_file("/api/repos/x", "{}");
  api.add_file("/apiary", "{}");
  other.add_file("/raw", "{}");
  ASSERT_TRUE(github_api_get(api.url("/api/repos/x")));
  ASSERT_TRUE(github_api_get(api.url("/apiary")));
  ASSERT_TRUE(github_api_get(other.url("/raw")));
  EXPECT_EQ(api.recorded("/api/repos/x").at(0).header("Authorization"), "Bearer t0ken");
  EXPECT_EQ(api.recorded("/apiary").at(0).header("Authorization"), "");
  EXPECT_EQ(other.recorded("/raw").at(0).header("Authorization"), "");
  test::ScopedEnv empty("CORVANE_GITHUB_TOKEN", "");
  ASSERT_TRUE(github_api_get(api.url("/api/repos/x")));
  EXPECT_EQ(api.recorded("/api/repos/x").at(1).header("Authorization"), "");
}

TEST_F(ApiGet, OutcomesAndRetries) {
  struct Case {
    const char* name;
    bool on_api;
    test::Fault fault;
    std::size_t requests;
    std::string error;  // empty: not found
  };
  for (const auto& c : std::vector<Case>{
           {"not found", true, test::Fault{.status = 404}, 1, ""},
           {"rate limit by header", true, test::Fault{.status = 403, .headers = {{"x-ratelimit-remaining", "0"}}}, 1,
            "GitHub's rate limit was reached. Try again in a few minutes."},
           {"429 without headers", true, test::Fault{.status = 429}, 1,
            "GitHub's rate limit was reached. Try again in a few minutes."},
           {"ordinary 403", true, test::Fault{.status = 403, .headers = {{"x-ratelimit-remaining", "7"}}}, 1,
            "answered 403"},
           {"rate-limit shape off the API", false,
            test::Fault{.status = 403, .headers = {{"x-ratelimit-remaining", "0"}}}, 1, "answered 403"},
           {"server error three times", true, test::Fault{.status = 503}, 3, "answered 503"},
       }) {
    SCOPED_TRACE(c.name);
    auto& server = c.on_api ? api : other;
    const std::string path = c.on_api ? "/api/f" : "/f";
    server.add_file(path, "{}");
    server.set_standing_fault(path, c.fault);
    server.reset_counters();
    auto answer = github_api_get(server.url(path));
    EXPECT_EQ(server.requests(path), c.requests);
    if (c.error.empty()) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_TRUE(std::holds_alternative<ApiMissing>(*answer));
      EXPECT_EQ(github_get_required(server.url(path)).error(), server.url(path) + " answered 404");
    } else {
      ASSERT_FALSE(answer);
      EXPECT_NE(answer.error().find(c.error), std::string::npos) << answer.error();
    }
  }
  EXPECT_EQ(manual.sleeps(), (std::vector<Clock::Duration>{2s, 5s}));
  api.set_standing_fault("/api/f", std::nullopt);
  EXPECT_EQ(http_get_body(api.url("/api/f")), "{}");
}

}  // namespace
}  // namespace corvane::github
