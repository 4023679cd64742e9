#include <gtest/gtest.h>

#include <fmt/format.h>

#include "corvane/test/proxy_server.hpp"
#include "fixture.hpp"

namespace corvane::downloads {
namespace {

using testing::EngineTest;

// Proxy settings are process-wide: every test starts and ends without one.
class Proxies : public EngineTest {
 protected:
  Proxies() { apply_proxy_setting(std::nullopt); }
  ~Proxies() override { apply_proxy_setting(std::nullopt); }

  test::ScopedEnv e1{"HTTP_PROXY", std::nullopt}, e2{"http_proxy", std::nullopt}, e3{"HTTPS_PROXY", std::nullopt},
      e4{"https_proxy", std::nullopt}, e5{"ALL_PROXY", std::nullopt}, e6{"all_proxy", std::nullopt},
      e7{"NO_PROXY", std::nullopt}, e8{"no_proxy", std::nullopt};
};

TEST_F(Proxies, SettingsProxyIsTrimmedAndWinsOverTheEnvironment) {
  apply_proxy_setting("   ");
  EXPECT_EQ(configured_proxy(), std::nullopt);
  EXPECT_EQ(parse_proxy_text("   "), std::nullopt);

  test::ScopedEnv env("HTTPS_PROXY", "http://env.test:3128");
  EXPECT_EQ(proxy_for("https://cdn.test/file"), "http://env.test:3128");
  apply_proxy_setting("  http://settings.test:3128 ");
  EXPECT_EQ(configured_proxy(), "http://settings.test:3128");
  EXPECT_EQ(proxy_for("https://cdn.test/file"), "http://settings.test:3128");
  EXPECT_EQ(proxy_for("https://localhost/file"), std::nullopt);
  EXPECT_EQ(proxy_for("no scheme"), std::nullopt);
  test::ScopedEnv exempt("NO_PROXY", "cdn.test");
  EXPECT_EQ(proxy_for("https://cdn.test/file"), std::nullopt);
  EXPECT_EQ(proxy_for("https://other.test/file"), "http://settings.test:3128");

  apply_proxy_setting("socks5h://127.0.0.1:1080");
  EXPECT_EQ(proxy_for("https://cdn2.test/file"), "socks5h://127.0.0.1:1080");
}

TEST_F(Proxies, TypedProxiesAreCheckedWithoutShowingCredentials) {
  EXPECT_EQ(parse_proxy_text("socks5h://127.0.0.1:1080"), std::nullopt);
  EXPECT_EQ(parse_proxy_text(" http://proxy.test:3128 "), std::nullopt);
  EXPECT_EQ(parse_proxy_text("  ftp://user:secret@proxy.test:21 "),
            "ftp://user:***@proxy.test:21 isn't a proxy address. Write it as http://host:port or socks5://host:port.");
  auto refused = parse_proxy_text("http://");
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, "http:// isn't a proxy address. Write it as http://host:port or socks5://host:port.");
}

TEST_F(Proxies, SettingsProxyCarriesTheRequest) {
  // The test server plays the proxy: it receives the absolute address of the file.
  server.add_file("http://files.test/doc", "through the proxy");
  apply_proxy_setting(server.base_url());
  auto engine = make_engine();
  auto body = fetch_metadata_task(engine, "http://files.test/doc", cancel);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, "through the proxy");
  EXPECT_EQ(server.requests("http://files.test/doc"), 1u);
}

TEST_F(Proxies, EnvironmentProxyHonoursNoProxy) {
  server.add_file("http://files.test/doc", "through the proxy");
  test::ScopedEnv env("http_proxy", server.base_url());
  auto engine = make_engine();
  auto body = fetch_metadata_task(engine, "http://files.test/doc", cancel);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(server.requests("http://files.test/doc"), 1u);

  // Exempt: straight to files.test, which does not exist here; the proxy sees nothing.
  test::ScopedEnv exempt("NO_PROXY", "files.test");
  auto tuning = testing::small_tuning();
  tuning.retries = 0;
  auto direct = make_engine(tuning);
  auto refused = fetch_metadata_task(direct, "http://files.test/doc", cancel);
  EXPECT_FALSE(refused);
  EXPECT_EQ(server.requests("http://files.test/doc"), 1u);

  // Local addresses never go through a proxy, whatever the environment says.
  server.add_file("/local", "local");
  test::ScopedEnv dead("HTTP_PROXY", "http://127.0.0.1:1");
  auto local = fetch_metadata_task(engine, server.url("/local"), cancel);
  ASSERT_TRUE(local) << local.error();
}

TEST_F(Proxies, Socks5ProxyResolvesNamesItself) {
  test::ProxyServer socks;
  server.add_file("/doc", "through socks");
  const std::string body = testing::blob(700 * 1024);
  server.add_file("/big.bin", body);
  // "socks5" is taken as "socks5h": the name goes to the proxy unresolved.
  apply_proxy_setting(fmt::format("socks5://127.0.0.1:{}", socks.port()));
  auto engine = make_engine();
  auto got = fetch_metadata_task(engine, fmt::format("http://files.test:{}/doc", server.port()), cancel);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, "through socks");
  ASSERT_FALSE(socks.destinations().empty());
  EXPECT_EQ(socks.destinations().front(), fmt::format("files.test:{}", server.port()));

  DownloadRequest request{body.size(), fmt::format("http://files.test:{}/big.bin", server.port()),
                          dir.path() / "big.bin", digest::sha1_hex(body)};
  auto file = download_file(engine, request, cancel);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(test::read_file(request.path), body);
}

TEST_F(Proxies, AnUnusableProxyFailsTheRequestWithoutRetries) {
  apply_proxy_setting("ftp://proxy.test:21");
  auto engine = make_engine();
  auto result = fetch_metadata_task(engine, "http://files.test/doc", cancel);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Unsupported proxy scheme");
  EXPECT_EQ(engine.progress().retries.load(), 0u);
}

TEST_F(Proxies, CredentialsOfAProxyNeverShowInErrors) {
  int closed_port = 0;
  {
    test::TestServer gone;
    closed_port = gone.port();
  }
  apply_proxy_setting(fmt::format("http://someone:hunter2@127.0.0.1:{}", closed_port));
  auto tuning = testing::small_tuning();
  tuning.retries = 0;
  auto engine = make_engine(tuning);
  auto result = fetch_metadata_task(engine, "http://files.test/doc?token=abc", cancel);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().find("hunter2"), std::string::npos) << result.error();
  EXPECT_EQ(result.error().find("someone"), std::string::npos) << result.error();
  EXPECT_EQ(result.error().find("token=abc"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace corvane::downloads

#include "backend/settings_file.hpp"

namespace corvane::downloads {
namespace {

// Runs in its own process (as every test here does), so the proxy is not loaded yet.
TEST(ProxySetting, ReadOnceFromTheSettingsThenKept) {
  test::TempHome home;
  Settings settings;
  settings.proxy = "  http://settings.test:3128  ";
  ASSERT_TRUE(settings_file::save(settings));
  EXPECT_EQ(configured_proxy(), "http://settings.test:3128");
  settings.proxy = "http://changed.test:1";
  ASSERT_TRUE(settings_file::save(settings));
  EXPECT_EQ(configured_proxy(), "http://settings.test:3128");
  apply_proxy_setting(std::nullopt);
  EXPECT_EQ(configured_proxy(), std::nullopt);
}

}  // namespace
}  // namespace corvane::downloads
