#include <gtest/gtest.h>

#include <fmt/format.h>

#include "corvane/version.hpp"
#include "fixture.hpp"

namespace corvane::downloads {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::EngineTest;

class Requests : public EngineTest {};

TEST_F(Requests, RetryableStatusesAreTriedAgainAfterABackOff) {
  auto engine = make_engine();
  for (int status : {408, 429, 500, 502, 503, 504, 599}) {
    const std::string path = fmt::format("/doc-{}", status);
    server.add_file(path, "document");
    server.push_fault(path, test::Fault{.status = status});
    const auto before = waited();
    auto body = fetch_metadata_task(engine, server.url(path), cancel);
    ASSERT_TRUE(body) << status << ": " << body.error();
    EXPECT_EQ(*body, "document");
    EXPECT_EQ(server.requests(path), 2u) << status;
    const auto wait = waited() - before;
    EXPECT_GE(wait, milliseconds(250)) << status;
    EXPECT_LE(wait, milliseconds(500)) << status;
  }
}

TEST_F(Requests, OtherStatusesFailAtOnceWithTheAddressAndTheStatus) {
  auto engine = make_engine();
  struct Row {
    int status;
    const char* text;
  };
  for (const Row& row : {Row{404, "404 Not Found"}, Row{403, "403 Forbidden"}, Row{400, "400 Bad Request"},
                         Row{416, "416 Range Not Satisfiable"}, Row{410, "410 Gone"}}) {
    const std::string path = fmt::format("/gone-{}", row.status);
    server.set_standing_fault(path, test::Fault{.status = row.status});
    auto body = fetch_metadata_task(engine, server.url(path) + "?token=secret", cancel);
    ASSERT_FALSE(body);
    // The query string, which may carry a signed token, never shows.
    EXPECT_EQ(body.error(), fmt::format("{} answered {}", server.url(path), row.text));
    EXPECT_EQ(server.requests(path), 1u) << row.status;
  }
  EXPECT_EQ(waited(), Clock::Duration{});
}

TEST_F(Requests, ErrorFlagsOfStatuses) {
  auto engine = make_engine();
  server.set_standing_fault("/range", test::Fault{.status = 416});
  auto ranged = send_get(engine, server.url("/range"), ByteRange{0, 0});
  ASSERT_FALSE(ranged);
  EXPECT_TRUE(ranged.error().range_rejected);
  EXPECT_FALSE(ranged.error().retryable);
  auto plain = send_get(engine, server.url("/range"));
  ASSERT_FALSE(plain);
  EXPECT_FALSE(plain.error().range_rejected);
  EXPECT_FALSE(plain.error().retryable);

  server.set_standing_fault("/busy", test::Fault{.status = 503, .retry_after = "7"});
  auto busy = send_get(engine, server.url("/busy"));
  ASSERT_FALSE(busy);
  EXPECT_TRUE(busy.error().retryable);
  EXPECT_EQ(busy.error().retry_after, seconds(7));
  EXPECT_EQ(busy.error().message, server.url("/busy") + " answered 503 Service Unavailable");
}

TEST_F(Requests, RetryAfterIsHonouredUpToAMinute) {
  auto engine = make_engine();
  struct Row {
    const char* header;
    Clock::Duration wait;
  };
  for (const Row& row : {Row{"120", seconds(60)}, Row{"5", seconds(5)}}) {
    server.add_file("/later", "x");
    server.push_fault("/later", test::Fault{.status = 429, .retry_after = row.header});
    const auto before = waited();
    ASSERT_TRUE(fetch_metadata_task(engine, server.url("/later"), cancel));
    EXPECT_EQ(waited() - before, row.wait) << row.header;
  }
}

TEST_F(Requests, TransportFailuresAreRetried) {
  // Nothing listens on this port once the server is gone.
  int closed_port = 0;
  {
    test::TestServer gone;
    closed_port = gone.port();
  }
  auto tuning = testing::small_tuning();
  tuning.retries = 2;
  auto engine = make_engine(tuning);
  auto refused = fetch_metadata_task(engine, fmt::format("http://127.0.0.1:{}/x", closed_port), cancel);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  // Three attempts, two waits: 250-500 ms, then 500-750 ms.
  EXPECT_GE(waited(), milliseconds(750));
  EXPECT_LE(waited(), milliseconds(1250));
  EXPECT_EQ(engine.progress().retries.load(), 2u);

  // A connection closed in the middle of the body.
  server.add_file("/cut", testing::blob(100000));
  server.push_fault("/cut", test::Fault{.close_after = 1000});
  auto cut = fetch_metadata_task(engine, server.url("/cut"), cancel);
  ASSERT_TRUE(cut) << cut.error();
  EXPECT_EQ(cut->size(), 100000u);
  EXPECT_EQ(server.requests("/cut"), 2u);
}

TEST_F(Requests, ReadTimeOutIsAPauseWithoutBytes) {
  auto tuning = testing::small_tuning();
  tuning.read_timeout = seconds(1);
  auto engine = make_engine(tuning);
  server.add_file("/slow", testing::blob(4000));
  // The first answer stalls before its body; the second comes at once.
  server.push_fault("/slow", test::Fault{.slow_chunk = 4000, .slow_delay = milliseconds(2500)});
  auto body = fetch_metadata_task(engine, server.url("/slow"), cancel);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(server.requests("/slow"), 2u);
}

TEST_F(Requests, RedirectsAreFollowedUpToTen) {
  auto engine = make_engine();
  server.add_file("/target", "arrived");
  auto ten = server.add_redirect_chain("ten", 10, "/target", false);
  auto body = fetch_metadata_task(engine, server.url(ten), cancel);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, "arrived");
  EXPECT_EQ(server.total_requests(), 11u);

  auto eleven = server.add_redirect_chain("eleven", 11, "/target", true);
  auto refused = fetch_metadata_task(engine, server.url(eleven), cancel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Too many redirects");
}

TEST_F(Requests, RedirectsThatCannotBeFollowed) {
  auto engine = make_engine();
  server.add_handler("GET", "/nowhere", [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
  auto nowhere = fetch_metadata_task(engine, server.url("/nowhere"), cancel);
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), "Redirect has no Location");

  server.add_redirect("/ftp", "ftp://127.0.0.1/file");
  auto ftp = fetch_metadata_task(engine, server.url("/ftp"), cancel);
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error(), "Redirect target must use HTTPS");

  for (const char* bad_url : {"not a url", "http://", "file:///etc/passwd"}) {
    auto bad = fetch_metadata_task(engine, bad_url, cancel);
    ASSERT_FALSE(bad) << bad_url;
    EXPECT_FALSE(bad.error().empty()) << bad_url;
  }
  EXPECT_EQ(waited(), Clock::Duration{});
}

TEST_F(Requests, HttpsNeverRedirectsToPlainHttp) {
  test::TestServer secure(test::TestServer::Scheme::https);
  auto engine = make_engine();
  secure.add_file("/doc", "over tls");
  auto direct = fetch_metadata_task(engine, secure.url("/doc"), cancel);
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_EQ(*direct, "over tls");

  server.add_file("/doc", "in the clear");
  secure.add_redirect("/down", server.url("/doc"));
  auto down = fetch_metadata_task(engine, secure.url("/down"), cancel);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error(), "Redirect target must use HTTPS");
  EXPECT_EQ(server.requests("/doc"), 0u);

  secure.add_redirect("/sideways", "/doc");
  auto sideways = fetch_metadata_task(engine, secure.url("/sideways"), cancel);
  ASSERT_TRUE(sideways) << sideways.error();
  EXPECT_EQ(*sideways, "over tls");
}

TEST_F(Requests, HeadersOfEveryRequest) {
  auto engine = make_engine();
  server.add_file("/doc", "0123456789");
  auto response = send_get(engine, server.url("/doc"), ByteRange{2, 5}, std::string("\"v1\""));
  ASSERT_TRUE(response) << response.error().message;
  auto seen = server.recorded("/doc").at(0);
  EXPECT_EQ(seen.header("User-Agent"), fmt::format("corvane-launcher/{}", corvane::version));
  EXPECT_EQ(seen.header("Accept-Encoding"), "identity");
  EXPECT_EQ(seen.header("Range"), "bytes=2-5");
  EXPECT_EQ(seen.header("If-Range"), "\"v1\"");
}

TEST_F(Requests, StrongEntityTagsOnly) {
  auto engine = make_engine();
  server.add_file("/strong", "a", test::ETag::strong);
  server.add_file("/weak", "a", test::ETag::weak);
  server.add_file("/none", "a", test::ETag::none);
  auto strong = send_get(engine, server.url("/strong"));
  ASSERT_TRUE(strong);
  auto tag = strong_etag(*strong);
  ASSERT_TRUE(tag);
  EXPECT_TRUE(tag->starts_with('"') && tag->ends_with('"'));
  auto weak = send_get(engine, server.url("/weak"));
  ASSERT_TRUE(weak);
  EXPECT_FALSE(strong_etag(*weak));
  auto none = send_get(engine, server.url("/none"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(strong_etag(*none));
}

TEST_F(Requests, DocumentsAreCappedAt16MiB) {
  auto engine = make_engine();
  server.add_file("/exact", std::string(metadata_limit, 'a'));
  server.add_file("/over", std::string(metadata_limit + 1, 'a'));
  auto exact = fetch_metadata_task(engine, server.url("/exact"), cancel);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size(), metadata_limit);
  auto over = fetch_metadata_task(engine, server.url("/over"), cancel);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Metadata exceeds 16 MiB");
  EXPECT_EQ(server.requests("/over"), 1u);
  EXPECT_LE(engine.progress().bytes_received.load(), 2 * metadata_limit);
}

TEST_F(Requests, DocumentsMustBeWhole) {
  auto engine = make_engine();
  server.add_handler("GET", "/partial", [](const httplib::Request&, httplib::Response& res) {
    res.status = 206;
    res.set_header("Content-Range", "bytes 0-1/10");
    res.set_content("ab", "text/plain");
  });
  auto partial = fetch_metadata_task(engine, server.url("/partial"), cancel);
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error(), "Unexpected partial metadata response");
  EXPECT_EQ(server.requests("/partial"), 1u);
}

TEST_F(Requests, ConnectionsPerHostAndInAllStayWithinTheTuning) {
  struct Row {
    std::uint64_t connections, per_host;
  };
  for (const Row& row : {Row{32, 2}, Row{3, 16}}) {
    auto tuning = testing::small_tuning();
    tuning.connections = row.connections;
    tuning.per_host = row.per_host;
    auto engine = make_engine(tuning);
    server.reset_counters();
    std::vector<DownloadRequest> requests;
    for (int i = 0; i < 10; ++i) {
      std::string path = fmt::format("/slow-{}-{}", row.per_host, i), body = testing::blob(64 * 1024, i);
      server.add_file(path, body);
      server.set_standing_fault(path, test::Fault{.slow_chunk = 16 * 1024, .slow_delay = milliseconds(15)});
      requests.push_back(request_for(path, body));
    }
    auto result = run_batch(engine, requests, true, cancel);
    ASSERT_TRUE(result) << result.error();
    EXPECT_LE(server.max_concurrent_total(), std::min(row.connections, row.per_host));
    EXPECT_GE(server.max_concurrent_total(), 2u);
  }
}

TEST_F(Requests, ABatchFromOneHostSharesAtMostPerHostConnections) {
  auto tuning = testing::small_tuning();
  tuning.per_host = 4;
  auto engine = make_engine(tuning);
  std::vector<DownloadRequest> requests;
  for (int i = 0; i < 200; ++i) {
    std::string path = fmt::format("/shared/{}", i), body = testing::blob(2000 + i, i);
    server.add_file(path, body);
    requests.push_back(request_for(path, body));
  }
  auto result = run_batch(engine, requests, true, cancel);
  ASSERT_TRUE(result) << result.error();
  EXPECT_LE(server.connections(), 4u);
  // A later batch of the process finds them again.
  server.reset_counters();
  for (auto& r : requests) std::filesystem::remove(r.path);
  ASSERT_TRUE(run_batch(engine, requests, true, cancel));
  EXPECT_LE(server.connections(), 4u);
}

}  // namespace
}  // namespace corvane::downloads
