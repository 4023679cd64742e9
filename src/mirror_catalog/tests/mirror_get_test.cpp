#include "mirror_catalog/mirror_get.hpp"

#include <gtest/gtest.h>

#include "mirror_fixture.hpp"

namespace corvane::mirror_catalog {
namespace {

using namespace std::chrono_literals;

class MirrorGet : public testing::MirrorFixture {};

TEST_F(MirrorGet, NothingIsAskedWhileGithubShowsTheMaker) {
  show();
  mirror.add_file("/f", "bytes");
  auto answer = mirror_get(mirror.url("/f"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            mirror.url("/f") + " was not asked: GitHub no longer hides Corvane, so its mirror isn't used");
  EXPECT_EQ(mirror.requests("/f"), 0u);
}

TEST_F(MirrorGet, AnswersAndRepeats) {
  hide();
  struct Case {
    const char* name;
    test::Fault fault;  // status 0: the file is served
    std::size_t requests;
    std::string error;  // empty: a response, "404": not found
    std::vector<std::chrono::seconds> waits;
  };
  const std::string url = mirror.url("/f");
  for (const auto& c : std::vector<Case>{
           {"served", {}, 1, "", {}},
           {"not found", test::Fault{.status = 404}, 1, "404", {}},
           {"forbidden is not repeated", test::Fault{.status = 403}, 1, url + " answered 403", {}},
           {"server errors are tried three times", test::Fault{.status = 503}, 3, url + " answered 503", {2s, 5s}},
       }) {
    SCOPED_TRACE(c.name);
    mirror.add_file("/f", "bytes");
    mirror.set_standing_fault("/f", c.fault.status ? std::optional<test::Fault>(c.fault) : std::nullopt);
    mirror.reset_counters();
    const auto sleeps_before = manual.sleeps().size();
    auto answer = mirror_get(url);
    EXPECT_EQ(mirror.requests("/f"), c.requests);
    std::vector<std::chrono::seconds> waits;
    for (auto i = sleeps_before; i < manual.sleeps().size(); ++i)
      waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(manual.sleeps()[i]));
    EXPECT_EQ(waits, c.waits);
    if (c.error.empty()) {
      ASSERT_TRUE(answer) << answer.error();
      ASSERT_TRUE(std::holds_alternative<downloads::HttpStream>(*answer));
    } else if (c.error == "404") {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_TRUE(std::holds_alternative<NotFound>(*answer));
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.error);
    }
  }
  mirror.set_standing_fault("/f", std::nullopt);
  mirror.add_redirect("/moved", "/f", 302);
  auto moved = mirror_get(mirror.url("/moved"));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(),
            mirror.url("/moved") + " answered with a redirect, which Corvane's mirror never sends: refused");
}

}  // namespace
}  // namespace corvane::mirror_catalog
