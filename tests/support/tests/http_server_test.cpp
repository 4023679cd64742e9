#include "corvane/test/http_server.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "corvane/base/test_hooks.hpp"

namespace corvane::test {
namespace {

struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string headers;
};

// A plain libcurl client, independent of the launcher's own HTTP code.
Reply fetch(const std::string& url, std::vector<std::string> headers = {}, bool verify_with_test_ca = false) {
  Reply reply;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  auto sink = +[](char* p, size_t s, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, s * n);
    return s * n;
  };
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, sink);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  if (verify_with_test_ca) curl_easy_setopt(curl, CURLOPT_CAINFO, test_hooks::extra_root_certificates()->c_str());
  reply.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
}

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(TestServer, RangesGetExactlyTheBytesAsked) {
  TestServer server;
  auto body = pattern(100000);
  server.add_file("/f", body);
  struct Case {
    std::string range;
    long status;
    std::string expected;
  };
  const Case cases[] = {
      {"bytes=0-9", 206, body.substr(0, 10)},
      {"bytes=99990-", 206, body.substr(99990)},
      {"bytes=-5", 206, body.substr(99995)},
      {"bytes=50000-50000", 206, body.substr(50000, 1)},
      {"bytes=99000-200000", 206, body.substr(99000)},
      {"bytes=100000-", 416, ""},
  };
  for (const auto& c : cases) {
    auto r = fetch(server.url("/f"), {"Range: " + c.range});
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.body, c.expected) << c.range;
  }
  EXPECT_EQ(server.ranges_served("/f"), 5u);
  EXPECT_EQ(server.requests("/f"), 6u);
}

TEST(TestServer, IfRangeOnlyHonoursTheCurrentStrongTag) {
  TestServer server;
  server.add_file("/strong", pattern(1000));
  auto full = fetch(server.url("/strong"));
  auto tag_start = full.headers.find("ETag: ") + 6;
  auto tag = full.headers.substr(tag_start, full.headers.find('\r', tag_start) - tag_start);
  EXPECT_EQ(fetch(server.url("/strong"), {"Range: bytes=0-9", "If-Range: " + tag}).status, 206);
  EXPECT_EQ(fetch(server.url("/strong"), {"Range: bytes=0-9", "If-Range: \"other\""}).status, 200);

  server.add_file("/weak", pattern(1000), ETag::weak);
  auto weak = fetch(server.url("/weak"));
  EXPECT_NE(weak.headers.find("ETag: W/\""), std::string::npos);
  server.add_file("/none", pattern(1000), ETag::none);
  EXPECT_EQ(fetch(server.url("/none")).headers.find("ETag"), std::string::npos);
  // A replaced file is a new version.
  server.add_file("/strong", pattern(1000));
  EXPECT_EQ(fetch(server.url("/strong"), {"Range: bytes=0-9", "If-Range: " + tag}).status, 200);
}

TEST(TestServer, CloseAfterNBytesIsAShortBody) {
  TestServer server;
  server.add_file("/f", pattern(500000));
  server.push_fault("/f", Fault{.close_after = 1000});
  auto cut = fetch(server.url("/f"));
  EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(cut.body.size(), 1000u);
  // The queued fault was used once; the next request is whole.
  EXPECT_EQ(fetch(server.url("/f")).body.size(), 500000u);
}

TEST(TestServer, InjectedStatusesHeadersAndWrongRanges) {
  TestServer server;
  server.add_file("/f", pattern(100));
  server.push_fault("/f", Fault{.status = 503, .retry_after = "7"});
  server.push_fault("/f", Fault{.status = 429, .retry_after = "Wed, 21 Oct 2026 07:28:00 GMT"});
  server.push_fault("/f", Fault{.content_range = "bytes 5-14/100"});
  server.push_fault("/f", Fault{.ignore_range = true});
  auto a = fetch(server.url("/f"));
  EXPECT_EQ(a.status, 503);
  EXPECT_NE(a.headers.find("Retry-After: 7"), std::string::npos);
  auto b = fetch(server.url("/f"));
  EXPECT_EQ(b.status, 429);
  EXPECT_NE(b.headers.find("Retry-After: Wed, 21 Oct 2026 07:28:00 GMT"), std::string::npos);
  auto c = fetch(server.url("/f"), {"Range: bytes=0-9"});
  EXPECT_NE(c.headers.find("Content-Range: bytes 5-14/100"), std::string::npos);
  EXPECT_EQ(c.body, pattern(10));
  auto d = fetch(server.url("/f"), {"Range: bytes=0-9"});
  EXPECT_EQ(d.status, 200);
  EXPECT_EQ(d.body.size(), 100u);
}

TEST(TestServer, RedirectChainsRelativeAndAbsolute) {
  TestServer server;
  server.add_file("/target", "done");
  for (bool absolute : {false, true}) {
    auto first = server.add_redirect_chain(absolute ? "abs" : "rel", 3, "/target", absolute);
    auto r = fetch(server.url(first));
    EXPECT_EQ(r.status, 302);
    auto location = r.headers.find("Location: ");
    ASSERT_NE(location, std::string::npos);
    EXPECT_EQ(r.headers.compare(location + 10, 4, "http") == 0, absolute);
  }
  EXPECT_EQ(fetch(server.url("/missing")).status, 404);
}

TEST(TestServer, CountsConcurrentRequestsPerPath) {
  TestServer server;
  server.add_file("/slow", pattern(4000));
  server.set_standing_fault("/slow", Fault{.slow_chunk = 1000, .slow_delay = std::chrono::milliseconds(50)});
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i) clients.emplace_back([&] { EXPECT_EQ(fetch(server.url("/slow")).body.size(), 4000u); });
  for (auto& c : clients) c.join();
  EXPECT_EQ(server.requests("/slow"), 4u);
  EXPECT_GE(server.max_concurrent("/slow"), 2u);
  EXPECT_LE(server.max_concurrent("/slow"), 4u);
}

TEST(TestServer, RecordsRequestsAndRunsHandlers) {
  TestServer server;
  server.add_handler("POST", "/api", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("got " + req.body, "text/plain");
  });
  CURL* curl = curl_easy_init();
  std::string body;
  auto url = server.url("/api?x=1");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "payload");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, s * n);
    return s * n;
  });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_cleanup(curl);
  EXPECT_EQ(body, "got payload");
  auto recorded = server.recorded("/api");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].method, "POST");
  EXPECT_EQ(recorded[0].query, "x=1");
  EXPECT_EQ(recorded[0].body, "payload");
}

TEST(TestServer, HttpsWithTheTestCa) {
  TestServer server(TestServer::Scheme::https);
  server.add_file("/secure", "over tls");
  ASSERT_TRUE(test_hooks::extra_root_certificates().has_value());
  auto trusted = fetch(server.url("/secure"), {}, true);
  EXPECT_EQ(trusted.code, CURLE_OK);
  EXPECT_EQ(trusted.body, "over tls");
  // Without the test CA the certificate is not trusted.
  EXPECT_EQ(fetch(server.url("/secure")).code, CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace
}  // namespace corvane::test
