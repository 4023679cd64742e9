#include "port_pack/net.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::port_pack::net {
namespace {

TEST(ProxyRules, SchemeAndHostOfAnAddress) {
  EXPECT_EQ(url_scheme("https://a.test/x"), "https");
  EXPECT_EQ(url_scheme("a.test:80"), std::nullopt);
  struct Row {
    const char* url;
    const char* host;
  };
  for (const Row& row : {Row{"https://a.test/x?y#z", "a.test"}, Row{"http://user:pw@a.test:8080/", "a.test"},
                         Row{"a.test:3128", "a.test"}, Row{"http://[::1]:8080/x", "[::1]"},
                         Row{"http://[::1]/x", "[::1]"}, Row{"http://::1/x", "::1"}, Row{"http://a.test#frag", "a.test"}})
    EXPECT_EQ(url_host(row.url), row.host) << row.url;
}

TEST(ProxyRules, LocalHostsAndTheExceptionList) {
  test::ScopedEnv upper("NO_PROXY", std::nullopt);
  test::ScopedEnv lower("no_proxy", std::nullopt);
  for (const char* local : {"http://localhost/", "http://LOCALHOST:1/", "http://web.localhost/", "http://127.0.0.1:9/",
                            "http://127.1.2.3/", "http://[::1]:80/", "http://0.0.0.0/"})
    EXPECT_TRUE(bypasses_proxy(local)) << local;
  for (const char* remote : {"http://127.example.test/", "http://10.0.0.1/", "https://cdn.test/", "http://127.0.0./"})
    EXPECT_FALSE(bypasses_proxy(remote)) << remote;

  {
    test::ScopedEnv list("NO_PROXY", " .corp.test, *.cdn.test:443 ,[fd00::1], , plain.test");
    EXPECT_TRUE(bypasses_proxy("https://corp.test/"));
    EXPECT_TRUE(bypasses_proxy("https://a.corp.test/"));
    EXPECT_TRUE(bypasses_proxy("https://x.cdn.test/"));
    EXPECT_TRUE(bypasses_proxy("https://PLAIN.test/"));
    EXPECT_TRUE(bypasses_proxy("http://[fd00::1]:8080/"));
    EXPECT_FALSE(bypasses_proxy("https://notcorp.test/"));
    EXPECT_FALSE(bypasses_proxy("https://other.test/"));
  }
  {
    test::ScopedEnv list("no_proxy", "*");
    EXPECT_TRUE(bypasses_proxy("https://anything.test/"));
  }
  {
    // The upper-case list wins when both are set, even when it is empty.
    test::ScopedEnv a("NO_PROXY", "");
    test::ScopedEnv b("no_proxy", "*");
    EXPECT_FALSE(bypasses_proxy("https://anything.test/"));
  }
}

TEST(ProxyRules, EnvironmentProxyByScheme) {
  test::ScopedEnv v1("HTTP_PROXY", std::nullopt), v2("http_proxy", "  http://low:1  "), v3("ALL_PROXY", "http://all:1"),
      v4("all_proxy", std::nullopt), v5("HTTPS_PROXY", "   "), v6("https_proxy", std::nullopt);
  EXPECT_EQ(proxy_from_env("http"), "http://low:1");
  EXPECT_EQ(proxy_from_env("HTTP"), "http://low:1");
  EXPECT_EQ(proxy_from_env("https"), "http://all:1");  // a blank HTTPS_PROXY does not count
  EXPECT_EQ(proxy_from_env("ws"), "http://all:1");
  test::ScopedEnv none("ALL_PROXY", std::nullopt);
  EXPECT_EQ(proxy_from_env("https"), std::nullopt);
}

TEST(ProxyRules, CredentialsAreHidden) {
  EXPECT_EQ(redact_proxy("http://user:secret@proxy.test:3128"), "http://user:***@proxy.test:3128");
  EXPECT_EQ(redact_proxy("user:p@ss@proxy.test:3128"), "user:***@proxy.test:3128");
  EXPECT_EQ(redact_proxy("http://token@proxy.test:3128"), "http://***@proxy.test:3128");
  EXPECT_EQ(redact_proxy("socks5://proxy.test:1080"), "socks5://proxy.test:1080");
}

TEST(ProxyRules, ProxyAddressesAreNormalised) {
  struct Row {
    const char* given;
    const char* used;
  };
  // Every SOCKS 5 form leaves name resolution to the proxy.
  const Row rows[] = {
      {"proxy.test:3128", "http://proxy.test:3128"},
      {"socks5://proxy.test:1080", "socks5h://proxy.test:1080"},
      {"socks://proxy.test:1080", "socks5h://proxy.test:1080"},
      {"socks5h://proxy.test:1080", "socks5h://proxy.test:1080"},
      {"SOCKS5://proxy.test:1080", "socks5h://proxy.test:1080"},
      {"socks4://proxy.test:1080", "socks4://proxy.test:1080"},
      {"https://proxy.test", "https://proxy.test"},
  };
  for (const auto& row : rows) EXPECT_EQ(normalize_proxy_url(row.given), row.used) << row.given;
}

TEST(ProxyRules, ClientProxyValues) {
  EXPECT_EQ(parse_proxy("socks5h://127.0.0.1:1080"), "socks5h://127.0.0.1:1080");
  EXPECT_EQ(parse_proxy("socks5://127.0.0.1:1080"), "socks5h://127.0.0.1:1080");
  EXPECT_EQ(parse_proxy("http://proxy.test:3128"), "http://proxy.test:3128");
  EXPECT_EQ(parse_proxy("proxy.test:3128"), "http://proxy.test:3128");
  EXPECT_EQ(parse_proxy("ftp://proxy.test:21"), std::nullopt);
  EXPECT_EQ(parse_proxy("http://"), std::nullopt);
}

}  // namespace
}  // namespace corvane::port_pack::net
