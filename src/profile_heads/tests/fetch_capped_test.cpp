#include <gtest/gtest.h>

#include <string>

#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"
#include "profile_heads/profile_heads.hpp"

namespace corvane::profile_heads {
namespace {

// A fresh data home: no proxy in the settings (127.0.0.1 never goes through one anyway).
using FetchCapped = test::HomeTest;

TEST_F(FetchCapped, BodiesUpToTheCapAndFailuresLeaveTheFlagSet) {
  test::TestServer server;
  server.add_file("/exact", std::string(body_cap, 'x'));
  server.add_file("/over", std::string(body_cap + 1, 'x'));
  server.add_file("/double", std::string(2 * body_cap, 'x'));
  server.add_file("/empty", "");
  server.add_file("/cut", std::string(1000, 'x'));
  server.set_standing_fault("/cut", test::Fault{.close_after = 100});

  struct Case {
    const char* path;
    std::optional<std::size_t> size;  // none: the fetch fails
  };
  for (const Case& c : {Case{"/exact", body_cap}, Case{"/empty", 0}, Case{"/over", std::nullopt},
                        Case{"/double", std::nullopt}, Case{"/missing", std::nullopt}, Case{"/cut", std::nullopt}}) {
    bool failed = !c.size;  // the opposite of what the call must leave
    auto body = fetch_capped(server.url(c.path), failed);
    EXPECT_EQ(body.has_value(), c.size.has_value()) << c.path;
    if (body && c.size) {
      EXPECT_EQ(body->size(), *c.size) << c.path;
    }
    EXPECT_EQ(failed, !c.size) << c.path;
  }

  // One flag over two calls: the last call decides.
  bool failed = false;
  fetch_capped(server.url("/empty"), failed);
  fetch_capped(server.url("/missing"), failed);
  EXPECT_TRUE(failed);
  fetch_capped(server.url("/empty"), failed);
  EXPECT_FALSE(failed);
}

TEST_F(FetchCapped, FollowsAtMostFiveRedirects) {
  test::TestServer server(test::TestServer::Scheme::https);
  server.add_file("/skin.png", "png");
  bool failed = true;
  auto five = fetch_capped(server.url(server.add_redirect_chain("five", 5, "/skin.png", false)), failed);
  EXPECT_EQ(five, "png");
  EXPECT_FALSE(failed);
  auto six = fetch_capped(server.url(server.add_redirect_chain("six", 6, "/skin.png", false)), failed);
  EXPECT_FALSE(six);
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace corvane::profile_heads
