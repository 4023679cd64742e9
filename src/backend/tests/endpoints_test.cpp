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

}  // namespace
}  // namespace corvane::endpoints
