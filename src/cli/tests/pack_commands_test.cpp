// The `packs`, `multiplayer` and `worlds datapack-*` commands, run as the program itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "packs/tests/pack_fixture.hpp"
#include "worlds/tests/world_fixture.hpp"

extern char** environ;

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using ::testing::HasSubstr;

class PackCommands : public test::HomeTest {
 protected:
  test::TempDir trash;
  test::TempDir files;
  fs::path game() const { return home.game_home(); }
  test::RunOptions options() const {
    test::RunOptions o;
    o.env = home.environment();
    o.env["CORVANE_LAUNCHER_TRASH"] = trash.path().string();
    return o;
  }
  test::RunResult run(const std::vector<std::string>& args) const { return test::run_launcher(args, options()); }
  test::RunResult ok(const std::vector<std::string>& args) const {
    auto r = run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r;
  }
  static std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) out.insert(entry.path().filename().string());
    return out;
  }
  static ino_t inode(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_ino;
  }
};

TEST_F(PackCommands, DataPacksOfAWorld) {
  test::worlds::make_world(game() / "saves", "W", test::worlds::level("My World", 1000));
  const fs::path packs = game() / "saves" / "W" / "datapacks";
  auto empty = ok({"worlds", "datapack-list", "my world"});
  EXPECT_EQ(empty.out, "No data packs in My World\n");

  auto resource = test::packs::resource_zip(files.path() / "res.zip");
  auto refused = run({"worlds", "datapack-add", "W", resource.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "error: res.zip has no data folder: it is a resource pack, not a data pack.\n");
  EXPECT_TRUE(names(packs).empty());

  auto data = test::packs::data_zip(files.path() / "dp.zip", R"({"text": "Terrain"})");
  auto added = ok({"worlds", "datapack-add", "W", data.string(), "--json"});
  EXPECT_EQ(added.out, "Added dp.zip to My World: the game turns it on when the world opens.\n");
  write_file(packs.parent_path() / "datapacks.json", R"({"disabled": ["file/dp.zip"]})");
  EXPECT_EQ(ok({"worlds", "datapack-list", "W"}).out, "  off dp.zip  Terrain\n");
  auto json = nlohmann::json::parse(ok({"worlds", "datapack-list", "W", "--json"}).out);
  EXPECT_EQ(json, nlohmann::json::parse(
                      fmt::format(R"([{{"file": "dp.zip", "description": "Terrain", "enabled": false, "path": {}}}])",
                                  nlohmann::json((packs / "dp.zip").string()).dump())));

  EXPECT_EQ(run({"worlds", "datapack-remove", "W", "nope"}).err,
            "error: No data pack nope in " + packs.string() + "\n");
  EXPECT_EQ(ok({"worlds", "datapack-remove", "W", "dp"}).out, "dp.zip is in the trash.\n");
  EXPECT_TRUE(names(packs).empty());
  EXPECT_EQ(read_file(packs.parent_path() / "datapacks.json"), "{\n  \"disabled\": []\n}");
}

TEST_F(PackCommands, PacksRoundTripKeepsEveryOtherLine) {
  const std::string head = "version:3465\nlang:fr_fr\n\n  odd line without a key\nkey:with:colons \xc3\xa9\t\n";
  const std::string tail = "incompatibleResourcePacks:[]\nsoundCategory_music:0.5";
  write_file(game() / "options.txt", head + "resourcePacks:[\"vanilla\"]\n" + tail);
  auto source = test::packs::resource_zip(files.path() / "Faithful.zip", R"("Sharp §atextures")");

  EXPECT_EQ(ok({"packs", "add", source.string()}).out, "Added Faithful.zip to resourcepacks (off).\n");
  auto second = nlohmann::ordered_json::parse(ok({"packs", "add", source.string(), "--json"}).out);
  EXPECT_EQ(second.dump(), nlohmann::ordered_json::parse(
                               fmt::format(
                                   R"({{"kind": "Resource", "file": "Faithful (2).zip", "title": "Faithful (2).zip",
                                   "description": "Sharp textures", "enabled": false, "path": {}}})",
                                   nlohmann::json((game() / "resourcepacks" / "Faithful (2).zip").string()).dump()))
                               .dump());

  auto before = inode(game() / "options.txt");
  EXPECT_EQ(ok({"packs", "on", "faithful.zip"}).out, "Faithful.zip is on.\n");  // a title in other case
  EXPECT_NE(inode(game() / "options.txt"), before);                             // replaced, never written in place
  EXPECT_EQ(read_file(game() / "options.txt"),
            head + "resourcePacks:[\"vanilla\",\"file/Faithful.zip\"]\n" + tail + "\n");
  ok({"packs", "on", "Faithful (2).zip"});
  auto listed = nlohmann::json::parse(ok({"packs", "list", "--json"}).out);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["file"], "Faithful (2).zip");
  EXPECT_EQ(listed[0]["enabled"], true);
  EXPECT_EQ(listed[1]["enabled"], true);
  EXPECT_EQ(ok({"packs", "list"}).out,
            "resourcepacks:\n  on  Faithful (2).zip\n  on  Faithful.zip\nshaderpacks:\n    none\n");

  EXPECT_EQ(ok({"packs", "off", "Faithful.zip"}).out, "Faithful.zip is off.\n");
  EXPECT_EQ(ok({"packs", "remove", "Faithful (2).zip"}).out, "Faithful (2).zip is in the trash.\n");
  EXPECT_EQ(read_file(game() / "options.txt"), head + "resourcePacks:[\"vanilla\"]\n" + tail + "\n");
  EXPECT_EQ(names(game() / "resourcepacks"), std::set<std::string>{"Faithful.zip"});
  EXPECT_EQ(names(game()), (std::set<std::string>{"options.txt", "resourcepacks"}));  // no temporary left
  EXPECT_TRUE(fs::exists(trash.path() / "Faithful (2).zip"));

  EXPECT_EQ(ok({"packs", "list", "--kind", "shader"}).out, "shaderpacks:\n    none\n");
  EXPECT_EQ(run({"packs", "on", "nope"}).err, "error: No pack nope in " + (game() / "resourcepacks").string() + "\n");
  auto shader = test::packs::cshader(files.path() / "aurora.cshader", "aurora", "name = \"Aurora\"\n");
  EXPECT_EQ(ok({"packs", "add", shader.string()}).out, "Added aurora.cshader to shaderpacks (off).\n");
  EXPECT_EQ(ok({"packs", "on", "aurora", "--kind", "shader"}).out, "Aurora is on.\n");
  EXPECT_EQ(read_file(game() / "corvane-graphics.txt"), "pickedShaderPack:corvane:aurora\n");
  EXPECT_EQ(ok({"packs", "list", "--kind", "shader"}).out, "shaderpacks:\n  on  Aurora (aurora.cshader)\n");
}

// The NBT documents as Python reads them (gzip or plain): the servers' names and addresses.
std::string python_servers(const fs::path& file) {
  auto run = test::run_program("/usr/bin/python3",
                               {"-c",
                                "import gzip, struct, sys\n"
                                "data = open(sys.argv[1], 'rb').read()\n"
                                "if data[:2] == b'\\x1f\\x8b': data = gzip.decompress(data)\n"
                                "pos = 0\n"
                                "def take(n):\n"
                                "    global pos\n"
                                "    pos += n\n"
                                "    return data[pos - n:pos]\n"
                                "def text(): return take(struct.unpack('>H', take(2))[0]).decode('utf-8')\n"
                                "def value(tag):\n"
                                "    if tag in (1, 2, 3, 4, 5, 6): return struct.unpack('>' + ' bhiqfd'[tag], take([0, "
                                "1, 2, 4, 8, 4, 8][tag]))[0]\n"
                                "    if tag == 8: return text()\n"
                                "    if tag in (7, 11, 12):\n"
                                "        n = struct.unpack('>i', take(4))[0]\n"
                                "        return take(n * {7: 1, 11: 4, 12: 8}[tag])\n"
                                "    if tag == 9:\n"
                                "        inner = take(1)[0]\n"
                                "        n = struct.unpack('>i', take(4))[0]\n"
                                "        return [value(inner) for _ in range(n)]\n"
                                "    out = {}\n"
                                "    while True:\n"
                                "        t = take(1)[0]\n"
                                "        if t == 0: return out\n"
                                "        name = text()\n"
                                "        out[name] = value(t)\n"
                                "assert take(1)[0] == 10\n"
                                "text()\n"
                                "root = value(10)\n"
                                "assert pos == len(data)\n"
                                "for s in root['servers']: print(s['name'] + '|' + s['ip'])\n",
                                file.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run.out;
}

TEST_F(PackCommands, MultiplayerListKeepsTheOldFile) {
  EXPECT_EQ(ok({"multiplayer"}).out, "No servers in " + (game() / "servers.dat").string() + "\n");
  EXPECT_EQ(ok({"multiplayer", "list", "--json"}).out, "[]\n");
  EXPECT_EQ(run({"multiplayer", "add", " "}).err, "error: A server needs an address.\n");
  EXPECT_FALSE(fs::exists(game() / "servers.dat"));

  EXPECT_EQ(ok({"multiplayer", "add", "play.example.org:25565", "--name", "Test", "--json"}).out,
            "Added play.example.org:25565.\n");
  EXPECT_EQ(
      ok({"multiplayer", "list", "--json"}).out,
      "[\n  {\n    \"name\": \"Test\",\n    \"address\": \"play.example.org:25565\",\n    \"icon\": false\n  }\n]\n");
  EXPECT_FALSE(fs::exists(game() / "servers.dat_old"));
  const std::string first = read_file(game() / "servers.dat");

  ok({"multiplayer", "add", "second.example"});
  EXPECT_EQ(read_file(game() / "servers.dat_old"), first);
  EXPECT_EQ(python_servers(game() / "servers.dat_old"), "Test|play.example.org:25565\n");
  EXPECT_EQ(python_servers(game() / "servers.dat"), "Test|play.example.org:25565\nMinecraft Server|second.example\n");
  EXPECT_EQ(ok({"multiplayer", "list"}).out,
            "1. Test (play.example.org:25565)\n2. Minecraft Server (second.example)\n");

  EXPECT_EQ(run({"multiplayer", "remove", "third"}).err, "error: No server third in the list\n");
  EXPECT_EQ(ok({"multiplayer", "remove", "1"}).out, "Removed Test (play.example.org:25565).\n");
  EXPECT_EQ(python_servers(game() / "servers.dat"), "Minecraft Server|second.example\n");
  EXPECT_EQ(names(game()), (std::set<std::string>{"servers.dat", "servers.dat_old"}));
}

// Killed at any moment, a switch leaves options.txt as it was before or after, never cut.
TEST_F(PackCommands, AKilledSwitchNeverTruncatesOptions) {
  const std::string other(64 * 1024, 'o');
  const std::string off = "resourcePacks:[\"vanilla\"]\nfiller:" + other + "\n";
  const std::string on = "resourcePacks:[\"vanilla\",\"file/x.zip\"]\nfiller:" + other + "\n";
  test::packs::resource_zip(game() / "resourcepacks" / "x.zip");
  write_file(game() / "options.txt", off);

  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  for (const auto& [key, value] : options().env)
    if (value) env_text.push_back(key + "=" + *value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string program = test::launcher_path().string();
  // The kill points spread over one whole run of the program on this machine, so some land
  // before the write, some during it and some after; which lands where does not matter.
  const auto started = std::chrono::steady_clock::now();
  ok({"packs", "on", "x.zip"});
  const auto whole = std::chrono::steady_clock::now() - started;
  constexpr int rounds = 40;

  for (int i = 0; i < rounds; ++i) {
    std::vector<std::string> args{program, "packs", i % 2 ? "off" : "on", "x.zip"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    std::this_thread::sleep_for(whole * (i + 1) / rounds);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string now = read_file(game() / "options.txt");
    ASSERT_TRUE(now == on || now == off) << "iteration " << i << ": " << now.size() << " bytes";
  }
  ok({"packs", "on", "x.zip"});
  EXPECT_EQ(read_file(game() / "options.txt"), on);
}

}  // namespace
}  // namespace corvane::cli
