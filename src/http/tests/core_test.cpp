#include <gtest/gtest.h>

#include "http/core.hpp"

namespace corvane::http {
namespace {

Head head_of(std::initializer_list<std::string_view> lines) {
  Head head;
  for (auto line : lines) head.feed(line);
  return head;
}

TEST(Head, TheFinalAnswerCounts) {
  struct Row {
    const char* name;
    Head head;
    int status;
    bool complete;
  };
  const Row rows[] = {
      {"plain", head_of({"HTTP/1.1 404 Not Found\r\n", "Content-Length: 0\r\n", "\r\n"}), 404, true},
      {"http/2 without reason", head_of({"HTTP/2 200\r\n", "\r\n"}), 200, true},
      {"interim answer first", head_of({"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 206 Partial Content\r\n"}),
       206, false},
      {"a second answer replaces the first",
       head_of({"HTTP/1.1 200 Connection established\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n", "\r\n"}), 404,
       true},
      {"interim answer alone", head_of({"HTTP/1.1 103 Early Hints\r\n", "\r\n"}), 103, false},
      {"status not three digits", head_of({"HTTP/1.1 2000 OK\r\n", "\r\n"}), 0, false},
      {"status with letters", head_of({"HTTP/1.1 2x0 OK\r\n", "\r\n"}), 0, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.head.status(), row.status) << row.name;
    EXPECT_EQ(row.head.complete(), row.complete) << row.name;
  }
}

TEST(Head, FieldsOfTheLastAnswerWithoutCase) {
  auto head = head_of({"HTTP/1.1 302 Found\r\n", "Location: /a\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
                       "ETag:  \"x\" \r\n", "etag: \"y\"\r\n", "\r\n"});
  EXPECT_EQ(head.field("ETAG"), "\"y\"");
  EXPECT_EQ(head.field("Location"), std::nullopt);
  ASSERT_EQ(head.fields().size(), 2u);
  EXPECT_EQ(head.fields()[0].second, "\"x\"");
}

TEST(Texts, StatusWithItsReasonPhrase) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  EXPECT_EQ(status_text(599), "599");
}

TEST(Texts, ProxyCredentialsAreScrubbed) {
  const std::string proxy = "http://someone:hunter2@proxy.test:3128";
  EXPECT_EQ(scrub_credentials("Failed to connect to someone:hunter2@proxy.test port 3128", proxy),
            "Failed to connect to ***@proxy.test port 3128");
  EXPECT_EQ(scrub_credentials("someone:hunter2 and someone:hunter2", proxy), "*** and ***");
  EXPECT_EQ(scrub_credentials("someone:hunter2@x", "someone:hunter2@proxy.test:3128"), "***@x");
  // Nothing to hide without user information.
  EXPECT_EQ(scrub_credentials("proxy.test refused", "http://proxy.test:3128"), "proxy.test refused");
  EXPECT_EQ(scrub_credentials("someone:hunter2", std::nullopt), "someone:hunter2");
}

}  // namespace
}  // namespace corvane::http
