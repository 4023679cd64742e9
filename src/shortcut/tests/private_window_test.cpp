// The private browser window: the default browser found through xdg-settings or mimeapps.list,
// and a fake browser script that records the arguments it was started with.

#include "shortcut/private_window.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "corvane/test/temp_home.hpp"

namespace corvane::private_window {
namespace {

namespace fs = std::filesystem;

TEST(BrowserKind, FirstWordOfTheTableDecides) {
  const std::pair<std::string_view, std::optional<BrowserKind>> cases[] = {
      {"MSEdgeHTM", BrowserKind::Edge},
      {"microsoft-edge.desktop", BrowserKind::Edge},
      {"FirefoxURL-308046B0AF4A39CB", BrowserKind::Firefox},
      {"org.mozilla.firefox.desktop", BrowserKind::Firefox},
      {"ChromiumHTM", BrowserKind::Chromium},
      {"chromium-browser.desktop", BrowserKind::Chromium},
      {"google-chrome.desktop", BrowserKind::Chrome},
      {"brave-browser.desktop", BrowserKind::Brave},  // "brave" before "chrome"-like words
      {"vivaldi-stable.desktop", BrowserKind::Vivaldi},
      {"opera.desktop", BrowserKind::Opera},
      {"org.gnome.Epiphany.desktop", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [id, kind] : cases) EXPECT_EQ(browser_kind_from_prog_id(id), kind) << id;
  EXPECT_EQ(private_switch(BrowserKind::Edge), "--inprivate");
  EXPECT_EQ(private_switch(BrowserKind::Firefox), "--private-window");
  EXPECT_EQ(private_switch(BrowserKind::Opera), "--private");
  EXPECT_EQ(private_switch(BrowserKind::Chrome), "--incognito");
}

TEST(ProgramFromCommand, ExecValuesByTheDesktopEntryRules) {
  struct Case {
    std::string_view exec;
    std::optional<Command> command;
  };
  const Case cases[] = {
      {"/usr/bin/firefox %u", Command{"/usr/bin/firefox", {}}},
      {R"("/opt/My Browser/browser" --new-window %U)", Command{"/opt/My Browser/browser", {"--new-window"}}},
      {R"("/opt/a\\\\b\"c" 100%%)", Command{R"(/opt/a\b"c)", {"100%"}}},
      {"/usr/bin/flatpak run --branch=stable --command=firefox org.mozilla.firefox @@u %u @@",
       Command{"/usr/bin/flatpak", {"run", "--branch=stable", "--command=firefox", "org.mozilla.firefox"}}},
      {R"(my\sbrowser %U)", Command{"my", {"browser"}}},
      {R"("/unclosed %u)", std::nullopt},
      {"  %U ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(program_from_command(c.exec), c.command) << c.exec;
}

class DefaultBrowser : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path bin = dir.path() / "bin";
  fs::path data = dir.path() / "data";
  fs::path config = dir.path() / "config";
  test::ScopedEnv path_{"PATH", bin.string()};
  test::ScopedEnv data_{"XDG_DATA_HOME", data.string()};
  test::ScopedEnv data_dirs_{"XDG_DATA_DIRS", (dir.path() / "system").string()};
  test::ScopedEnv config_{"XDG_CONFIG_HOME", config.string()};
  test::ScopedEnv config_dirs_{"XDG_CONFIG_DIRS", (dir.path() / "etc").string()};
  test::ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};

  void SetUp() override { fs::create_directories(bin); }
  static void executable(const fs::path& file, const std::string& script) {
    test::write_file(file, script);
    ::chmod(file.c_str(), 0755);
  }
  void entry(const fs::path& root, const std::string& id, const std::string& exec) {
    test::write_file(
        root / "applications" / id,
        "[Desktop Entry]\nType=Application\nName=B\n[Desktop Action new]\nExec=/wrong\n[Desktop Entry]\nExec=" + exec +
            "\n");
  }
};

TEST_F(DefaultBrowser, XdgSettingsFirstThenMimeApps) {
  EXPECT_FALSE(default_browser_id());
  EXPECT_FALSE(find_private_browser());

  entry(dir.path() / "system", "chromium.desktop", "/usr/bin/chromium %U");
  entry(data, "firefox.desktop", "/usr/bin/firefox %u");
  test::write_file(config / "mimeapps.list",
                   "[Added Associations]\nx-scheme-handler/https=firefox.desktop;\n[Default Applications]\n"
                   "text/html=firefox.desktop\nx-scheme-handler/https=missing.desktop;chromium.desktop;\n");
  EXPECT_EQ(default_browser_id(), "chromium.desktop");
  auto browser = find_private_browser();
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->kind, BrowserKind::Chromium);
  EXPECT_EQ(browser->command, (Command{"/usr/bin/chromium", {}}));

  executable(bin / "xdg-settings", "#!/bin/sh\n[ \"$1 $2\" = 'get default-web-browser' ] && echo firefox.desktop\n");
  EXPECT_EQ(default_browser_id(), "firefox.desktop");
  // An answer naming no desktop entry, or no plain name, falls back to mimeapps.list.
  executable(bin / "xdg-settings", "#!/bin/sh\necho ../firefox.desktop\n");
  EXPECT_EQ(default_browser_id(), "chromium.desktop");
  executable(bin / "xdg-settings", "#!/bin/sh\nexit 2\n");
  EXPECT_EQ(default_browser_id(), "chromium.desktop");
}

TEST_F(DefaultBrowser, UnknownBrowsersOpenNoPrivateWindow) {
  entry(data, "org.gnome.Epiphany.desktop", "epiphany %U");
  test::write_file(data / "applications" / "mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/https=org.gnome.Epiphany.desktop\n");
  EXPECT_EQ(default_browser_id(), "org.gnome.Epiphany.desktop");
  EXPECT_FALSE(find_private_browser());
}

TEST_F(DefaultBrowser, OpensThePrivateWindowWithoutWaiting) {
  const fs::path record = dir.path() / "argv.txt";
  const fs::path browser_program = bin / "fake-browser";
  // Writes its arguments once it is done, so a record that exists is complete.
  executable(browser_program, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + record.string() +
                                  ".part'\n/bin/mv '" + record.string() + ".part' '" + record.string() + "'\n");
  entry(data, "firefox.desktop", "fake-browser --profile-default %u");
  test::write_file(config / "mimeapps.list", "[Default Applications]\nx-scheme-handler/https=firefox.desktop\n");
  auto browser = find_private_browser();
  ASSERT_TRUE(browser);

  for (std::string_view refused : {"http://example.com", "HTTPS://example.com", "https:/"}) {
    auto result = open_private_with(refused, browser);
    ASSERT_FALSE(result) << refused;
    EXPECT_EQ(result.error().kind, OpenError::Kind::invalid_input);
    EXPECT_EQ(result.error().text, "not an https link");
  }
  auto none = open_private_with("https://example.com", std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, OpenError::Kind::not_found);
  EXPECT_EQ(none.error().text, "no browser");

  ASSERT_TRUE(open_private_with("https://login.example.com/?a=1&b=$HOME", browser));
  for (int i = 0; i < 600 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(test::read_file(record), "--profile-default\n--private-window\nhttps://login.example.com/?a=1&b=$HOME\n");

  auto missing = open_private_with("https://example.com", PrivateBrowser{{(dir.path() / "gone").string(), {}}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, OpenError::Kind::start_failed);
}

}  // namespace
}  // namespace corvane::private_window
