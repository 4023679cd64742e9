#include "server_runtime/server_runtime.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::server_runtime {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using testing::ElementsAre;

class ServerRuntime : public test::HomeTest {
 protected:
  fs::path runtime() const { return home.launcher_home() / "server-runtime"; }
  fs::path release(const std::string& tag) {
    auto folder = home.launcher_home() / "versions" / tag;
    write_file(folder / kServerProgram, "server " + tag);
    write_file(folder / "libgame.so.1", "lib");
    write_file(folder / "Corvane.app", "mac bundle");
    write_file(folder / ".installed", "");
    write_file(folder / ".local" / "corvane-client" / "1.21" / "assets.bin", "assets of " + tag);
    return folder;
  }
};

TEST_F(ServerRuntime, AFreshInstallCopiesTheReleaseLinksItAndSharesTheGameFiles) {
  auto v1 = release("v1");
  fs::create_directory_symlink(home.root(), v1 / "outside-link");
  auto installed = install_release(runtime(), v1, "v1", "1.21");
  ASSERT_TRUE(installed) << installed.error();

  auto d = runtime() / "releases" / "v1";
  EXPECT_EQ(read_file(d / kServerProgram), "server v1");
  EXPECT_TRUE(fs::exists(d / "libgame.so.1"));
  EXPECT_FALSE(fs::exists(d / "Corvane.app"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(d / "outside-link")));
  EXPECT_TRUE(fs::exists(d / ".installed"));
  EXPECT_EQ(fs::canonical(runtime() / "current"), fs::canonical(d));
  EXPECT_EQ(fs::read_symlink(d / ".local" / "corvane-client"), runtime() / "game-files" / "corvane-client");
  EXPECT_EQ(read_file(d / ".local" / "corvane-client" / "1.21" / "assets.bin"), "assets of v1");
  EXPECT_EQ(server_program_path(), runtime() / "current" / kServerProgram);
}

TEST_F(ServerRuntime, WithTheReleaseInUseOnlyTheGameFilesAreRefreshed) {
  auto v1 = release("v1");
  ASSERT_TRUE(install_release(runtime(), v1, "v1", "1.21"));
  write_file(runtime() / "releases" / "v1" / kServerProgram, "kept");
  write_file(v1 / ".local" / "corvane-client" / "1.21" / "assets.bin", "new assets");
  ASSERT_TRUE(install_release(runtime(), v1, "v1", "1.21"));
  EXPECT_EQ(read_file(runtime() / "releases" / "v1" / kServerProgram), "kept");
  auto shared = runtime() / "game-files" / "corvane-client";
  EXPECT_EQ(read_file(shared / "1.21" / "assets.bin"), "new assets");
  EXPECT_FALSE(fs::exists(shared / "1.21.copying"));
  EXPECT_FALSE(fs::exists(shared / "1.21.old"));
}

TEST_F(ServerRuntime, InstallingAnotherReleaseSwitchesToItAndNeverRelabelsTheOldOne) {
  ASSERT_TRUE(install_release(runtime(), release("v1"), "v1", "1.21"));
  auto installed = install_release(runtime(), release("v2"), "v2", "1.21");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(fs::canonical(runtime() / "current"), fs::canonical(runtime() / "releases" / "v2"));
  EXPECT_EQ(read_file(runtime() / "current" / kServerProgram), "server v2");
  EXPECT_EQ(read_file(runtime() / "releases" / "v1" / kServerProgram), "server v1");
}

TEST(InitArguments, InOrderWithTheOperatorOnlyWhenThereIsAPlayer) {
  InitSettings settings{.eula_accepted = true, .seed = "  42 ", .whitelist = true, .check_accounts = false};
  EXPECT_THAT(init_arguments(settings, "world", 25565),
              ElementsAre("init", "--yes", "--eula", "--world", "world", "--seed", "42", "--port", "25565",
                          "--whitelist", "--offline"));
  settings = {.seed = "42", .copy_existing_world = true, .players = {"alex", "sam"}};
  EXPECT_THAT(init_arguments(settings, "w", 1), ElementsAre("init", "--yes", "--world", "w", "--port", "1",
                                                            "--no-whitelist", "--player", "alex", "--player", "sam",
                                                            "--op", "alex"));
  settings = {.seed = "   "};
  EXPECT_THAT(init_arguments(settings, "w", 2),
              ElementsAre("init", "--yes", "--world", "w", "--port", "2", "--no-whitelist"));
}

TEST(GameMode, OnlyATextValueOfTheWorldTable) {
  test::TempDir dir;
  struct Case {
    const char* toml;
    std::optional<std::string> mode;
  };
  for (const auto& c : std::vector<Case>{{"[world]\ngame_mode = \"creative\"\n", "creative"},
                                         {"[world]\ngame_mode = 1\n", std::nullopt},
                                         {"game_mode = \"creative\"\n", std::nullopt},
                                         {"[world\n", std::nullopt}}) {
    write_file(dir.path() / "server.toml", c.toml);
    EXPECT_EQ(read_game_mode(dir.path()), c.mode) << c.toml;
  }
  EXPECT_EQ(read_game_mode(dir.path() / "missing"), std::nullopt);
}

TEST(NativeLibraries, ByName) {
  for (const char* yes : {"libfoo.so.1", "bar.dll", "x.dylib", "lib/a.so"}) EXPECT_TRUE(is_native_library(yes)) << yes;
  for (const char* no : {"notes.txt", "so", "a.sox"}) EXPECT_FALSE(is_native_library(no)) << no;
}

class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 1);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(FreePort, SkipsTakenAndListedPortsAndFailsWhenNoneBinds) {
  test::ScopedEnv loopback("CORVANE_TEST_LOOPBACK", "1");
  Listener taken;
  auto port = servers::find_free_port(taken.port(), {});
  ASSERT_TRUE(port);
  EXPECT_GT(*port, taken.port());
  auto skipped = servers::find_free_port(taken.port(), {static_cast<std::uint16_t>(taken.port() + 1)});
  ASSERT_TRUE(skipped);
  EXPECT_NE(*skipped, taken.port() + 1);

  EXPECT_FALSE(servers::find_free_port(65535, {}));
  EXPECT_FALSE(servers::find_free_port(65533, {65533, 65534}));
}

TEST_F(ServerRuntime, OwnServersAreWrittenWholeAndPretty) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array({{{"name", "Home"}, {"dir", "/srv/a"}}});
  ASSERT_TRUE(servers::save_own_servers(list));
  EXPECT_EQ(read_file(home.launcher_home() / "servers.json"), list.dump(2));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(home.launcher_home())) names.push_back(e.path().filename().string());
  EXPECT_THAT(names, ElementsAre("servers.json"));
}

}  // namespace
}  // namespace corvane::server_runtime
