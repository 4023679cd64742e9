#include <gtest/gtest.h>

#include <fmt/format.h>

#include "downloads/http_client.hpp"
#include "corvane/test/http_server.hpp"
#include "corvane/test/proxy_server.hpp"
#include "corvane/test/temp_home.hpp"
#include "downloads/downloads.hpp"

namespace corvane {
namespace {

// Every front end over the HTTP core passes the same proxy tests. The proxy setting is
// process-wide: every test starts and ends without one.
class FrontEnds : public ::testing::Test {
 protected:
  FrontEnds() { downloads::apply_proxy_setting(std::nullopt); }
  ~FrontEnds() override { downloads::apply_proxy_setting(std::nullopt); }

  // The body and status each front end gets for one address.
  struct Got {
    int status = 0;
    std::string body;
    std::string error;
  };
  static Got engine_get(const std::string& url) {
    auto tuning = downloads::DownloadTuning{};
    tuning.retries = 0;
    auto engine = downloads::new_engine(tuning);
    auto body = downloads::fetch_metadata_task(*engine, url, downloads::never_cancelled());
    if (!body) return {0, "", body.error()};
    return {200, *body, ""};
  }
  static Got send(const std::string& url) {
    downloads::HttpRequest request;
    request.url = url;
    auto answer = downloads::http_send(request);
    if (!answer) return {0, "", answer.error().text};
    return {answer->status, answer->body, ""};
  }
  static Got open(const std::string& url) {
    downloads::HttpRequest request;
    request.url = url;
    auto stream = downloads::http_open(request);
    if (!stream) return {0, "", stream.error().text};
    Got got{stream->status, "", ""};
    char buffer[7];
    while (true) {
      auto n = stream->body->read(buffer);
      if (!n) return {0, "", n.error()};
      if (*n == 0) break;
      got.body.append(buffer, *n);
    }
    return got;
  }

  test::ScopedEnv e1{"HTTP_PROXY", std::nullopt}, e2{"http_proxy", std::nullopt}, e3{"HTTPS_PROXY", std::nullopt},
      e4{"https_proxy", std::nullopt}, e5{"ALL_PROXY", std::nullopt}, e6{"all_proxy", std::nullopt},
      e7{"NO_PROXY", std::nullopt}, e8{"no_proxy", std::nullopt};
};

// One test per proxy kind, so that their TLS exchanges run side by side.
class ProxyKinds : public FrontEnds, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProxyKinds, HttpsThroughTheProxyWithNamesOnlyTheProxyKnows) {
  const char* scheme = GetParam();
  test::TestServer server(test::TestServer::Scheme::https);
  server.add_file("/doc", "through the proxy");
  // "files.test" exists only for the proxy, which reaches every name at 127.0.0.1.
  const std::string found = fmt::format("https://files.test:{}/doc", server.port());
  const std::string missing = fmt::format("https://files.test:{}/missing", server.port());
  using Front = Got (*)(const std::string&);
  const std::pair<const char*, Front> fronts[] = {{"engine", &engine_get}, {"send", &send}, {"open", &open}};

  test::ProxyServer proxy;
  downloads::apply_proxy_setting(fmt::format("{}://127.0.0.1:{}", scheme, proxy.port()));
  for (const auto& [name, get] : fronts) {
    auto got = get(found);
    EXPECT_EQ(got.status, 200) << name << ": " << got.error;
    EXPECT_EQ(got.body, "through the proxy") << name;
    // The server's answer, not the proxy's "200 Connection established".
    auto refused = get(missing);
    if (std::string_view(name) == "engine")
      EXPECT_EQ(refused.error, missing + " answered 404 Not Found");
    else
      EXPECT_EQ(refused.status, 404) << name << ": " << refused.error;
  }
  ASSERT_FALSE(proxy.destinations().empty());
  for (const auto& destination : proxy.destinations())
    EXPECT_EQ(destination, fmt::format("files.test:{}", server.port()));
}

INSTANTIATE_TEST_SUITE_P(Every, ProxyKinds, ::testing::Values("http", "socks", "socks5", "socks5h"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace corvane
