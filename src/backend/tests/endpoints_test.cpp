#include "backend/endpoints.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::endpoints {
namespace {

TEST(Endpoints, EnvironmentReplacesTheDefault) {
  constexpr Endpoint sample{"CORVANE_SAMPLE_URL", "https://example.invalid/api/"};
  {
    test::ScopedEnv unset("CORVANE_SAMPLE_URL", std::nullopt);
    EXPECT_EQ(url(sample), "https://example.invalid/api");
  }
  {
    test::ScopedEnv set("CORVANE_SAMPLE_URL", "http://127.0.0.1:8080/");
    EXPECT_EQ(url(sample), "http://127.0.0.1:8080");
  }
  {
    test::ScopedEnv empty("CORVANE_SAMPLE_URL", "");
    EXPECT_EQ(url(sample), "https://example.invalid/api");
  }
}

TEST(Endpoints, ValueAsSetKeepsAnEmptyText) {
  constexpr Endpoint sample{"CORVANE_SAMPLE_URL", "https://example.invalid/api"};
  {
    test::ScopedEnv unset("CORVANE_SAMPLE_URL", std::nullopt);
    EXPECT_EQ(value_as_set(sample), "https://example.invalid/api");
  }
  {
    test::ScopedEnv empty("CORVANE_SAMPLE_URL", "");
    EXPECT_EQ(value_as_set(sample), "");
  }
}

TEST(Endpoints, DownloadMirrorBase) {
  struct Case {
    std::optional<std::string> set;
    std::optional<std::string> base;
  } cases[] = {
      {std::nullopt, std::string(release_mirror.default_url)},
      {" http://127.0.0.1:9/m// \n", "http://127.0.0.1:9/m"},
      {"", std::nullopt},
      {" / ", std::nullopt},
  };
  for (const auto& c : cases) {
    test::ScopedEnv env("CORVANE_RELEASE_MIRROR", c.set);
    EXPECT_EQ(endpoints::release_mirror_override(), c.base) << c.set.value_or("(unset)");
  }
}

}  // namespace
}  // namespace corvane::endpoints
