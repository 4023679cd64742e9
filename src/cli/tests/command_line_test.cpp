// Parsing the real command tree and mapping the result onto command records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "cli/command_tree.hpp"
#include "cli/commands.hpp"
#include "cli/parser.hpp"
#include "i18n/i18n.hpp"

namespace corvane::cli {
namespace {

using ::testing::HasSubstr;
using C = CliCommand;

const Command& tree() {
  static const Command root = root_command();
  return root;
}

// The mapped command, or the parser's exit as a failure text "exit N: text".
std::expected<CliCommand, std::string> map(const std::vector<std::string>& args) {
  auto m = parse(tree(), args);
  if (!m) return std::unexpected("exit " + std::to_string(m.error().code) + ": " + m.error().text);
  auto c = from_arg_matches(*m);
  if (!c) return std::unexpected("mapping: " + c.error());
  return c;
}

template <class T>
T as(const std::vector<std::string>& args) {
  auto c = map(args);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error());
  if (!c) return T{};
  const T* v = std::get_if<T>(&c->value);
  EXPECT_NE(v, nullptr) << "another command: " << command_name(*c);
  return v ? *v : T{};
}

struct Refusal {
  std::vector<std::string> args;
  std::string says;
};

void PrintTo(const Refusal& r, std::ostream* os) {
  for (const auto& a : r.args) *os << a << ' ';
}

// Lines the parser refuses, each with a piece of what it says. One test walks the table.
const std::vector<Refusal>& refusals() {
  static const std::vector<Refusal> list{
      Refusal{{"bogus"}, "unrecognized subcommand 'bogus'"}, Refusal{{"Play"}, "unrecognized subcommand 'Play'"},
      Refusal{{"install"}, "the following required arguments were not provided:\n  <TAG>"},
      Refusal{{"remove"}, "<TAG>"}, Refusal{{"notes", "a", "b"}, "unexpected argument 'b' found"},
      Refusal{{"links", "extra"}, "unexpected argument 'extra' found"},
      Refusal{{"versions", "--bogus"}, "unexpected argument '--bogus' found"},
      Refusal{{"mirror-catalog", "--above", "18446744073709551616"}, "number too large to fit in target type"},
      Refusal{{"mirror-catalog", "--above", "ten"}, "invalid value 'ten' for '--above <ABOVE>': invalid digit"},
      Refusal{{"mirror-catalog", "--above", "-1"}, "a value is required for '--above <ABOVE>'"},
      Refusal{{"mirror-catalog", "--verify"}, "a value is required for '--verify <VERIFY>' but none was supplied"},
      Refusal{{"import-build"}, "<PATH>"},
      Refusal{{"import-build", "p", "--version"}, "a value is required for '--version <VERSION>'"},
      Refusal{{"developer-install", "c", "--program", "p"}, "--trust-unsigned"},
      Refusal{{"prepare", "--minecraft", "X", "--download"},
              "the argument '--minecraft <MINECRAFT>' cannot be used with '--download'"},
      Refusal{{"prepare", "--download", "--minecraft", "X"},
              "the argument '--download' cannot be used with '--minecraft <MINECRAFT>'"},
      Refusal{{"play", "--server", "2", "--world", "Survival"}, "cannot be used with"},
      Refusal{{"play", "--join", "code", "--server", "2"}, "cannot be used with"},
      Refusal{{"play", "--world"}, "a value is required for '--world <WORLD>'"},
      Refusal{{"storage", "--clear", "All"}, "invalid value 'All' for '--clear <CLEAR>': Unknown"},
      Refusal{{"storage", "--clear", "build"}, "Unknown"}, Refusal{{"storage", "--clear", "all "}, "Unknown"},
      Refusal{{"native-lock"}, "<FOLDER>"}, Refusal{{"native-build", "--sync-internals"}, "<FOLDER>"},
      Refusal{{"native-build", "--sync-internals", "mods/a", "--instance", "x"}, "cannot be used with"},
      Refusal{{"native-build", "--sync-internals", "--catalog", "mods/a"}, "cannot be used with"},
      Refusal{{"native-build", "--catalog-output", "out", "mods/a"}, "--catalog"},
      Refusal{{"native-build", "--allow-jar-downloads"}, "--server-output <DIR>"},
      Refusal{{"native-build", "--server-output", "dist"}, "<FOLDER>"},
      Refusal{{"native-build", "--server-output", "dist", "mods/a", "--back-up-worlds"}, "cannot be used with"},
      Refusal{{"native-build", "--server-output", "dist", "mods/a", "--instance", "i"}, "cannot be used with"},
      Refusal{{"native-build", "--update", "--version", "v1"}, "cannot be used with"},
      Refusal{{"native-build", "--profile", "Optimized"}, "[possible values: optimized]"},
      Refusal{{"native-build", "--profile", "release"}, "invalid value 'release' for '--profile <PROFILE>'"},
      Refusal{{"account", "login"}, "unrecognized subcommand 'login'"}, Refusal{{"account", "select"}, "<WHO>"},
      Refusal{{"account", "refresh"}, "<WHO>"},
      Refusal{{"account", "sign-in", "--for"}, "a value is required for '--for <TARGET>'"},
      Refusal{{"settings", "Proxy", "default"}, "invalid value 'Proxy' for '<KEY>'"},
      Refusal{{"settings", "theme", "dark"},
              "[possible values: selected-version, minecraft-dir, server-dir, install-new-versions, "
              "prune-old-versions, keep-versions, opening-animation, game-architecture, proxy, while-playing, "
              "language, accent, background, cache-limit-gib]"},
      Refusal{{"settings", "proxy", "a", "b"}, "unexpected argument 'b' found"},
      Refusal{{"game-args", "a", "b"}, "unexpected argument 'b' found"}, Refusal{{"completions"}, "<SHELL>"},
      Refusal{{"completions", "PowerShell"}, "[possible values: bash, elvish, fish, powershell, zsh]"},
      Refusal{{"completions", "cmd"}, "invalid value 'cmd' for '<SHELL>'"},
      Refusal{{"logs", "--lines", "5x"}, "invalid digit found in string"},
      Refusal{{"logs", "--lines", "-1"}, "a value is required for '--lines <LINES>'"},
      Refusal{{"logs", "--lines="}, "cannot parse integer from empty string"}, Refusal{{"unshare-log"}, "<SHARED>"},
      Refusal{{"bug-report"}, "<TEXT>"}, Refusal{{"bug-report", "The", "game"}, "unexpected argument 'game' found"},
      Refusal{{"data", "allow"}, "<KINDS>..."}, Refusal{{"data", "bug"}, "<TEXT>"},
      Refusal{{"data", "benchmark"}, "<FILE>"}, Refusal{{"data", "nope"}, "unrecognized subcommand 'nope'"},
      Refusal{{"benchmark", "--repeats", "two"}, "invalid digit"},
      Refusal{{"instance", "list", "extra"}, "unexpected argument 'extra' found"},
      Refusal{{"instance", "create", "x", "--loader", "fabric"}, "--minecraft <MINECRAFT>"},
      Refusal{{"instance", "create", "x", "--minecraft", "1.21", "--loader-version", "1"}, "--loader <LOADER>"},
      Refusal{{"instance", "create", "x", "--copy", "a", "--minecraft", "1.21"}, "cannot be used with"},
      Refusal{{"instance", "create", "x", "--copy", "a", "--copy", "b"}, "cannot be used multiple times"},
      Refusal{{"instance", "java", "x", "--home", "h", "--auto"}, "cannot be used with"},
      Refusal{{"instance", "java", "x", "--auto", "--auto"}, "cannot be used multiple times"},
      Refusal{{"instance", "java", "x", "--memory", "4096M"}, "invalid digit"},
      Refusal{{"instance", "java", "x", "--memory", "4294967296"}, "number too large"},
      Refusal{{"instance", "launch", "x", "--pre-launch", "-x"}, "a value is required for '--pre-launch"},
      Refusal{{"instance", "loader", "x", "fabric", "--list", "--version", "1"}, "cannot be used with"},
      Refusal{{"instance", "loader", "x"}, "<LOADER>"},
      Refusal{{"instance", "export", "--format", "Zip"}, "[possible values: mrpack, zip]"},
      Refusal{{"instance", "import"}, "<FILE>"},
      Refusal{{"instance", "copy-from", "n", "--new-name", "x"}, "unexpected argument '--new-name' found"},
      Refusal{{"instance", "versions", "--snapshots=yes"}, "unexpected value 'yes' for '--snapshots'"},
      Refusal{{"servers", "create", "--seed", "1", "--copy-world", "w"}, "cannot be used with"},
      Refusal{{"servers", "create", "--offline", "--check-accounts"}, "cannot be used with"},
      Refusal{{"servers", "create", "--mode", "Survival"},
              "[possible values: survival, creative, adventure, spectator]"},
      Refusal{{"servers", "create", "--max-players", "4294967296"}, "number too large"},
      Refusal{{"servers", "run", "x"}, "<ARGS>..."},
      Refusal{{"servers", "run", "x", "status"}, "unexpected argument 'status' found"},
      Refusal{{"servers", "forget"}, "<SERVER>"},
      Refusal{{"mods", "search", "--kind", "Mod"}, "[possible values: mod, resource, modpack, shader, datapack]"},
      Refusal{{"mods", "install", "x", "--source", "github"}, "[possible values: modrinth, curseforge, corvane]"},
      Refusal{{"mods", "add-github", "u", "--mod-id", "x"}, "unexpected argument '--mod-id' found"},
      Refusal{{"mods", "check", "x", "--instance", "y"}, "unexpected argument '--instance' found"},
      Refusal{{"mods", "check"}, "<PROJECT>"}, Refusal{{"mods", "add-github"}, "<URL>"},
      Refusal{{"mods", "update", "--check=on"}, "unexpected value 'on'"},
      Refusal{{"packs", "list", "--kind", "Shader"}, "[possible values: resource, shader]"},
      Refusal{{"packs", "list", "--kind", ""}, "invalid value '' for '--kind <KIND>'"},
      Refusal{{"packs", "add", "f", "--kind", "shader"}, "unexpected argument '--kind' found"},
      Refusal{{"packs", "on"}, "<PACK>"}, Refusal{{"worlds", "backup"}, "<WORLD>"},
      Refusal{{"worlds", "datapack-add", "w"}, "<FILE>"}, Refusal{{"worlds", "datapack-remove", "w"}, "<PACK>"},
      Refusal{{"worlds", "list", "--instance"}, "a value is required for '--instance <INSTANCE>'"},
      Refusal{{"screenshots", "delete"}, "<SCREENSHOT>"}, Refusal{{"multiplayer", "add"}, "<ADDRESS>"},
      Refusal{{"multiplayer", "remove"}, "<SERVER>"}, Refusal{{"java", "install"}, "<JAVA>"},
      Refusal{{"modpack", "import"}, "<PATH>"}, Refusal{{"modpack", "port"}, "<PACK>"},
      Refusal{{"rust", "install", "x"}, "unexpected argument 'x' found"},
      Refusal{{"no-ai", "On"}, "[possible values: on, off]"},
      Refusal{{"no-ai", "yes"}, "invalid value 'yes' for '<STATE>'"},
      Refusal{{"agent-config", "--client", "vim"}, "[possible values: claude-code, codex, cursor, generic]"},
      Refusal{{"mcp", "x"}, "unexpected argument 'x' found"},
      Refusal{{"help", "bogus"}, "unrecognized subcommand 'bogus'"}
  };
  return list;
}

TEST(Refused, ByTheParserWithExitCode2) {
  for (const Refusal& r : refusals()) {
    SCOPED_TRACE(::testing::PrintToString(r));
    auto m = parse(tree(), r.args);
    if (m.has_value()) {
      ADD_FAILURE() << "parsed";
      continue;
    }
    EXPECT_EQ(m.error().code, 2);
    EXPECT_THAT(m.error().text, HasSubstr(r.says));
    EXPECT_TRUE(m.error().text.starts_with("error: "));
    EXPECT_THAT(m.error().text, HasSubstr("For more information, try '--help'."));
  }
}

TEST(CommandLine, NoCommandAndJsonAlone) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
    auto m = parse(tree(), args);
    ASSERT_TRUE(m.has_value());
    EXPECT_FALSE(m->sub);
    EXPECT_EQ(m->flag("json"), args.size() == 1);
    EXPECT_EQ(from_arg_matches(*m).error(), "a subcommand is required but one was not provided");
  }
}

TEST(CommandLine, JsonIsGlobalAtAnyDepth) {
  for (const auto& args : {std::vector<std::string>{"--json", "play"}, std::vector<std::string>{"play", "--json"},
                           std::vector<std::string>{"instance", "list", "--json"},
                           std::vector<std::string>{"--json", "instance", "list", "--json"}}) {
    auto m = parse(tree(), args);
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(m->flag("json"));
  }
  auto m = parse(tree(), {"play"});
  ASSERT_TRUE(m.has_value());
  EXPECT_FALSE(m->flag("json"));
}

TEST(CommandLine, HasCommandKnowsTheThirtyNineNames) {
  ASSERT_EQ(tree().subcommands.size(), command_names.size());
  for (std::size_t i = 0; i < command_names.size(); ++i) {
    EXPECT_EQ(tree().subcommands[i].name, command_names[i]);  // the records' order is the tree's
    EXPECT_TRUE(has_command(command_names[i]));
  }
  EXPECT_FALSE(has_command("help"));
  EXPECT_FALSE(has_command("Play"));
  EXPECT_FALSE(has_command("pla"));
}

TEST(CommandLine, ReleaseCommands) {
  EXPECT_FALSE(as<C::Versions>({"versions"}).installed);
  EXPECT_TRUE(as<C::Versions>({"versions", "--installed"}).installed);
  EXPECT_EQ(as<C::Install>({"install", "latest"}).tag, "latest");
  EXPECT_FALSE(as<C::Notes>({"notes"}).tag.has_value());
  EXPECT_EQ(as<C::Notes>({"notes", "v2026.10.13"}).tag, "v2026.10.13");
  auto mc = as<C::MirrorCatalog>({"mirror-catalog"});
  EXPECT_FALSE(mc.verify.has_value());
  EXPECT_EQ(mc.above, 0u);
  mc = as<C::MirrorCatalog>({"mirror-catalog", "--verify", "staged", "--above", "41"});
  EXPECT_EQ(mc.verify, Path("staged"));
  EXPECT_EQ(mc.above, 41u);
  EXPECT_EQ(as<C::MirrorCatalog>({"mirror-catalog", "--above=18446744073709551615"}).above, UINT64_MAX);
  EXPECT_TRUE(as<C::Update>({"update", "--check"}).check);
  EXPECT_TRUE(map({"links"}).has_value());
}

TEST(CommandLine, BuildImportAndDeveloperInstall) {
  auto ib = as<C::ImportBuild>({"import-build", "corvane-client.exe"});
  EXPECT_EQ(ib.path, Path("corvane-client.exe"));
  EXPECT_FALSE(ib.version.has_value());
  EXPECT_FALSE(ib.trust_unsigned);
  ib = as<C::ImportBuild>({"import-build", "corvane-client.exe", "--trust-unsigned", "--version", "v2026.10.13"});
  EXPECT_TRUE(ib.trust_unsigned);
  EXPECT_EQ(ib.version, "v2026.10.13");
  auto di = as<C::DeveloperInstall>({"developer-install", "co", "--program", "co/bin", "--trust-unsigned"});
  EXPECT_EQ(di.checkout, Path("co"));
  EXPECT_EQ(di.program, Path("co/bin"));
  EXPECT_TRUE(di.trust_unsigned);
}

TEST(CommandLine, PlayTakesValuesThatBeginWithAHyphenOnlyForArg) {
  auto p = as<C::Play>({"play"});
  EXPECT_FALSE(p.allow_jar_downloads || p.creative);
  EXPECT_FALSE(p.version || p.instance || p.world || p.join || p.server || p.account);
  EXPECT_TRUE(p.arg.empty());
  p = as<C::Play>({"play", "--arg", "--server-thread", "--arg", "-Dx=1"});
  EXPECT_EQ(p.arg, (std::vector<std::string>{"--server-thread", "-Dx=1"}));
  p = as<C::Play>({"play", "--arg", "--json"});
  EXPECT_EQ(p.arg, (std::vector<std::string>{"--json"}));
  p = as<C::Play>({"play", "--world", "Survival", "--creative"});
  EXPECT_EQ(p.world, "Survival");
  EXPECT_TRUE(p.creative);
  EXPECT_TRUE(as<C::Play>({"play", "--creative"}).creative);
  EXPECT_EQ(as<C::Play>({"play", "--server", "2"}).server, "2");
  p = as<C::Play>({"play", "--world", "W", "--join", "code"});
  EXPECT_EQ(p.join, "code");
  p = as<C::Play>({"play", "--account", "Alex", "--instance", "My pack"});
  EXPECT_EQ(p.account, "Alex");
  EXPECT_EQ(p.instance, "My pack");
  EXPECT_EQ(as<C::Play>({"play", "--world=-odd"}).world, "-odd");
}

TEST(CommandLine, PrepareServerStorageNative) {
  auto pr = as<C::Prepare>({"prepare", "--download"});
  EXPECT_TRUE(pr.download);
  EXPECT_FALSE(pr.minecraft.has_value());
  auto sv = as<C::Server>({"server", "--accept-eula", "--dir", "D"});
  EXPECT_TRUE(sv.accept_eula);
  EXPECT_EQ(sv.dir, Path("D"));
  EXPECT_EQ(as<C::Server>({"server", "--version", "1.21.4"}).version, "1.21.4");
  EXPECT_FALSE(as<C::Storage>({"storage"}).clear.has_value());
  EXPECT_EQ(as<C::Storage>({"storage", "--clear", "all"}).clear, ClearTarget::all);
  EXPECT_EQ(as<C::Storage>({"storage", "--clear", "rust-compiler"}).clear, ClearTarget::rust_compiler);
  auto nl = as<C::NativeLock>({"native-lock", "mods/a"});
  EXPECT_EQ(nl.folder, Path("mods/a"));
  EXPECT_FALSE(nl.update_lock);
  auto nb = as<C::NativeBuild>({"native-build"});
  EXPECT_FALSE(nb.sync_internals || nb.catalog || nb.update || nb.back_up_worlds || nb.mixins_from_source);
  EXPECT_FALSE(nb.folder || nb.profile || nb.instance);
  EXPECT_TRUE(as<C::NativeBuild>({"native-build", "--sync-internals", "mods/a"}).sync_internals);
  EXPECT_TRUE(map({"native-build", "--catalog", "--catalog-output", "out", "mods/a"}).has_value());
  EXPECT_TRUE(as<C::NativeBuild>({"native-build", "--server-output", "dist", "mods/a", "--allow-jar-downloads"})
                  .allow_jar_downloads);
  EXPECT_TRUE(as<C::NativeBuild>({"native-build", "--update"}).update);
  EXPECT_EQ(as<C::NativeBuild>({"native-build", "--profile", "optimized"}).profile, ProfileArg::Optimized);
  EXPECT_TRUE(as<C::NativeBuild>({"native-build", "--mixins-from-source"}).mixins_from_source);
}

TEST(CommandLine, SettingsGameArgsAndSmallCommands) {
  auto s = as<C::Settings>({"settings"});
  EXPECT_FALSE(s.key || s.value);
  s = as<C::Settings>({"settings", "proxy"});
  EXPECT_EQ(s.key, "proxy");
  EXPECT_FALSE(s.value.has_value());
  s = as<C::Settings>({"settings", "proxy", "default"});
  EXPECT_EQ(s.value, "default");
  EXPECT_FALSE(as<C::GameArgs>({"game-args"}).args.has_value());
  EXPECT_EQ(as<C::GameArgs>({"game-args", "--server-thread -Dfoo=1"}).args, "--server-thread -Dfoo=1");
  EXPECT_EQ(as<C::GameArgs>({"game-args", "--server-thread"}).args, "--server-thread");
  EXPECT_EQ(as<C::Completions>({"completions", "powershell"}).shell, "powershell");
  EXPECT_TRUE(as<C::DesktopEntry>({"desktop-entry", "--remove"}).remove);
  auto logs = as<C::Logs>({"logs"});
  EXPECT_EQ(logs.lines, 100u);
  EXPECT_FALSE(logs.crash);
  logs = as<C::Logs>({"logs", "--lines", "20", "--crash"});
  EXPECT_EQ(logs.lines, 20u);
  EXPECT_TRUE(logs.crash);
  EXPECT_EQ(as<C::Logs>({"logs", "--lines", "0"}).lines, 0u);
  EXPECT_EQ(as<C::Logs>({"logs", "--lines", "+5"}).lines, 5u);
  EXPECT_EQ(as<C::UnshareLog>({"unshare-log", "abc:def"}).shared, "abc:def");
  auto bug = as<C::BugReport>({"bug-report", "The game froze", "--log"});
  EXPECT_EQ(bug.text, "The game froze");
  EXPECT_TRUE(bug.log);
  EXPECT_EQ(as<C::Benchmark>({"benchmark"}).repeats, 5u);
  EXPECT_EQ(as<C::Benchmark>({"benchmark", "--repeats", "0"}).repeats, 0u);
  EXPECT_FALSE(as<C::NoAi>({"no-ai"}).state.has_value());
  EXPECT_EQ(as<C::NoAi>({"no-ai", "off"}).state, "off");
  auto ac = as<C::AgentConfig>({"agent-config", "--client", "cursor", "--test"});
  EXPECT_EQ(ac.client, "cursor");
  EXPECT_TRUE(ac.test);
}

TEST(CommandLine, GroupsAloneCarryNoRecord) {
  EXPECT_FALSE(as<C::Account>({"account"}).command.has_value());
  EXPECT_FALSE(as<C::Data>({"data"}).command.has_value());
  EXPECT_FALSE(as<C::Instance>({"instance"}).command.has_value());
  EXPECT_FALSE(as<C::Worlds>({"worlds"}).command.has_value());
  EXPECT_FALSE(as<C::Packs>({"packs"}).command.has_value());
  EXPECT_FALSE(as<C::Java>({"java"}).command.has_value());
  EXPECT_FALSE(as<C::Screenshots>({"screenshots"}).command.has_value());
  EXPECT_FALSE(as<C::Multiplayer>({"multiplayer"}).command.has_value());
  EXPECT_FALSE(as<C::Modpack>({"modpack"}).command.has_value());
  EXPECT_FALSE(as<C::Mods>({"mods"}).command.has_value());
  EXPECT_FALSE(as<C::Rust>({"rust"}).command.has_value());
  EXPECT_FALSE(as<C::Servers>({"servers"}).command.has_value());
}

template <class Case, class Group>
Case sub(const Group& g) {
  EXPECT_TRUE(g.command.has_value());
  if (!g.command) return Case{};
  const Case* c = std::get_if<Case>(&g.command->value);
  EXPECT_NE(c, nullptr);
  return c ? *c : Case{};
}

TEST(CommandLine, AccountAndData) {
  EXPECT_FALSE(sub<AccountCommand::SignIn>(as<C::Account>({"account", "sign-in"})).target.has_value());
  EXPECT_EQ(sub<AccountCommand::SignIn>(as<C::Account>({"account", "sign-in", "--for", "Alex"})).target, "Alex");
  EXPECT_EQ(sub<AccountCommand::Select>(as<C::Account>({"account", "select", "Alex"})).who, "Alex");
  EXPECT_EQ(sub<AccountCommand::Session>(as<C::Account>({"account", "session", "0A-b"})).who, "0A-b");
  EXPECT_EQ(sub<DataCommand::Allow>(as<C::Data>({"data", "allow", "performance", "crashes"})).kinds,
            (std::vector<std::string>{"performance", "crashes"}));
  auto bug = sub<DataCommand::Bug>(as<C::Data>({"data", "bug", "text", "--log", "--yes"}));
  EXPECT_EQ(bug.text, "text");
  EXPECT_TRUE(bug.log && bug.yes);
  EXPECT_FALSE(sub<DataCommand::Benchmark>(as<C::Data>({"data", "benchmark", "f.json"})).yes);
}

TEST(CommandLine, InstanceSubcommands) {
  auto create = sub<InstanceCommand::Create>(as<C::Instance>({"instance", "create", "A"}));
  EXPECT_EQ(create.name, "A");
  EXPECT_FALSE(create.copy || create.minecraft || create.loader || create.loader_version);
  auto java = sub<InstanceCommand::Java>(as<C::Instance>({"instance", "java", "x", "--auto"}));
  EXPECT_TRUE(java.auto_);
  EXPECT_FALSE(java.home.has_value());
  java = sub<InstanceCommand::Java>(as<C::Instance>({"instance", "java", "x", "--memory", "4096", "--args", "-Xmx2G"}));
  EXPECT_EQ(java.memory, 4096u);
  EXPECT_EQ(java.args, "-Xmx2G");
  EXPECT_EQ(sub<InstanceCommand::Java>(as<C::Instance>({"instance", "java", "x", "--memory", "0"})).memory, 0u);
  EXPECT_EQ(sub<InstanceCommand::Java>(as<C::Instance>({"instance", "java", "x", "--args", ""})).args, "");
  auto launch = sub<InstanceCommand::Launch>(as<C::Instance>({"instance", "launch", "x", "--pre-launch=-x"}));
  EXPECT_EQ(launch.pre_launch, "-x");
  launch = sub<InstanceCommand::Launch>(as<C::Instance>({"instance", "launch", "x", "--wrapper", ""}));
  EXPECT_EQ(launch.wrapper, "");
  EXPECT_FALSE(launch.env.has_value());
  auto loader = sub<InstanceCommand::Loader>(as<C::Instance>({"instance", "loader", "x", "fabric", "--list"}));
  EXPECT_TRUE(loader.list);
  EXPECT_FALSE(loader.version.has_value());
  EXPECT_FALSE(sub<InstanceCommand::Group>(as<C::Instance>({"instance", "group", "x"})).group.has_value());
  auto ex = sub<InstanceCommand::Export>(as<C::Instance>({"instance", "export"}));
  EXPECT_FALSE(ex.instance.has_value());
  EXPECT_EQ(ex.format, ExportFormat::mrpack);
  EXPECT_TRUE(ex.world.empty());
  ex = sub<InstanceCommand::Export>(
      as<C::Instance>({"instance", "export", "--world", "A", "--world", "B", "C", "--format", "zip"}));
  EXPECT_EQ(ex.world, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ex.instance, "C");
  EXPECT_EQ(ex.format, ExportFormat::zip);
  auto sc = sub<InstanceCommand::Shortcut>(as<C::Instance>({"instance", "shortcut", "--remove"}));
  EXPECT_TRUE(sc.remove);
  EXPECT_FALSE(sc.instance.has_value());
  EXPECT_TRUE(sub<InstanceCommand::Import>(as<C::Instance>({"instance", "import", "f.mrpack", "--java"})).java);
  EXPECT_EQ(sub<InstanceCommand::CopyFrom>(as<C::Instance>({"instance", "copy-from", "n", "--as", "m"})).new_name, "m");
}

TEST(CommandLine, ServersSubcommands) {
  auto c = sub<ServersCommand::Create>(as<C::Servers>({"servers", "create"}));
  EXPECT_EQ(c.name, "My server");
  EXPECT_EQ(c.mode, "survival");
  EXPECT_EQ(c.difficulty, "normal");
  EXPECT_EQ(c.max_players, 10u);
  EXPECT_FALSE(c.seed || c.copy_world || c.version);
  EXPECT_FALSE(c.open || c.offline || c.check_accounts || c.accept_eula);
  EXPECT_TRUE(c.players.empty());
  c = sub<ServersCommand::Create>(
      as<C::Servers>({"servers", "create", "--player", "Ann", "--player", "Bo", "--max-players", "0"}));
  EXPECT_EQ(c.players, (std::vector<std::string>{"Ann", "Bo"}));
  EXPECT_EQ(c.max_players, 0u);
  EXPECT_TRUE(sub<ServersCommand::Create>(as<C::Servers>({"servers", "create", "--check-accounts"})).check_accounts);
  auto run = sub<ServersCommand::Run>(as<C::Servers>({"servers", "run", "My server", "--", "status", "--force"}));
  EXPECT_EQ(run.server, "My server");
  EXPECT_EQ(run.args, (std::vector<std::string>{"status", "--force"}));
}

TEST(CommandLine, WorldsPacksScreenshotsMultiplayer) {
  auto b = sub<WorldsCommand::Backup>(as<C::Worlds>({"worlds", "backup", "My World", "--instance", "i"}));
  EXPECT_EQ(b.world, "My World");
  EXPECT_EQ(b.instance, "i");
  auto add = sub<WorldsCommand::DatapackAdd>(as<C::Worlds>({"worlds", "datapack-add", "w", "../p.zip"}));
  EXPECT_EQ(add.file, Path("../p.zip"));
  EXPECT_EQ(sub<WorldsCommand::List>(as<C::Worlds>({"worlds", "list", "--instance", ""})).instance, "");
  EXPECT_FALSE(sub<PacksCommand::List>(as<C::Packs>({"packs", "list"})).kind.has_value());
  EXPECT_EQ(sub<PacksCommand::List>(as<C::Packs>({"packs", "list", "--kind", "shader"})).kind, PackKindArg::Shader);
  EXPECT_EQ(sub<PacksCommand::On>(as<C::Packs>({"packs", "on", "p"})).kind, PackKindArg::Resource);
  EXPECT_EQ(sub<PacksCommand::Remove>(as<C::Packs>({"packs", "remove", "p", "--kind", "shader"})).kind,
            PackKindArg::Shader);
  EXPECT_EQ(sub<ScreenshotsCommand::Delete>(as<C::Screenshots>({"screenshots", "delete", "a.png"})).screenshot,
            "a.png");
  auto mp = sub<MultiplayerCommand::Add>(as<C::Multiplayer>({"multiplayer", "add", "host:25565"}));
  EXPECT_EQ(mp.address, "host:25565");
  EXPECT_FALSE(mp.name.has_value());
  EXPECT_EQ(sub<MultiplayerCommand::Remove>(as<C::Multiplayer>({"multiplayer", "remove", "1"})).server, "1");
}

TEST(CommandLine, ModsJavaRustModpack) {
  auto s = sub<ModsCommand::Search>(as<C::Mods>({"mods", "search"}));
  EXPECT_TRUE(s.text.empty());
  EXPECT_EQ(s.kind, KindArg::Resource);
  EXPECT_EQ(s.source, SourceArg::Modrinth);
  EXPECT_FALSE(s.everything);
  s = sub<ModsCommand::Search>(as<C::Mods>({"mods", "search", "sodium", "--kind", "mod", "fabric"}));
  EXPECT_EQ(s.text, (std::vector<std::string>{"sodium", "fabric"}));
  EXPECT_EQ(s.kind, KindArg::Mod);
  EXPECT_EQ(sub<ModsCommand::Install>(as<C::Mods>({"mods", "install", "x", "--source", "curseforge"})).source,
            SourceArg::Curseforge);
  EXPECT_EQ(sub<ModsCommand::AddGithub>(as<C::Mods>({"mods", "add-github", "u", "--mod", "x"})).mod_id, "x");
  auto ug = sub<ModsCommand::UpdateGithub>(as<C::Mods>({"mods", "update-github", "--check"}));
  EXPECT_TRUE(ug.check);
  EXPECT_FALSE(ug.id.has_value());
  EXPECT_FALSE(sub<ModsCommand::List>(as<C::Mods>({"mods", "list"})).instance.has_value());
  EXPECT_EQ(sub<JavaCommand::Install>(as<C::Java>({"java", "install", "java-runtime-delta"})).java,
            "java-runtime-delta");
  EXPECT_TRUE(std::holds_alternative<RustCommand::Remove>(as<C::Rust>({"rust", "remove"}).command->value));
  auto port = sub<ModpackCommand::Port>(as<C::Modpack>({"modpack", "port", "pack"}));
  EXPECT_FALSE(port.from || port.version);
  EXPECT_FALSE(sub<ModpackCommand::Play>(as<C::Modpack>({"modpack", "play", "pack"})).allow_jar_downloads);
}

// The group mappings, handed matches the parser would not produce.
TEST(CommandLine, GroupMappingErrors) {
  Matches none;
  EXPECT_EQ(java_from_arg_matches(none).error(), "a subcommand is required but one was not provided");
  Matches odd;
  odd.sub_name = "frobnicate";
  odd.sub = std::make_shared<Matches>();
  EXPECT_EQ(mods_from_arg_matches(odd).error(), "the subcommand 'frobnicate' wasn't recognized");
  Matches java;
  java.sub_name = "install";
  java.sub = std::make_shared<Matches>();
  EXPECT_EQ(java_from_arg_matches(java).error(), "the following required argument was not provided: java");
  Matches github;
  github.sub_name = "add-github";
  github.sub = std::make_shared<Matches>();
  github.sub->values["url"] = {"u"};
  github.sub->values["all"] = {"false"};
  EXPECT_EQ(mods_from_arg_matches(github).error(),
            "the following required argument was not provided: trust_native_code");
  EXPECT_FALSE(worlds_has_subcommand("List"));
  EXPECT_FALSE(worlds_has_subcommand("datapack"));
  EXPECT_FALSE(packs_has_subcommand("enable"));
  EXPECT_TRUE(instance_has_subcommand("copy-from"));
}

std::string help(const std::vector<std::string>& args) {
  auto m = parse(tree(), args);
  EXPECT_FALSE(m.has_value());
  if (m) return {};
  EXPECT_EQ(m.error().code, 0);
  return m.error().text;
}

// The position of each needle in the text, in order; npos when one is missing.
bool in_order(const std::string& text, const std::vector<std::string>& needles) {
  std::size_t at = 0;
  for (const auto& n : needles) {
    at = text.find(n, at);
    if (at == std::string::npos) return false;
    at += n.size();
  }
  return true;
}

TEST(CommandLine, RootHelpListsTheVisibleCommandsInOrder) {
  std::string text = help({"--help"});
  std::vector<std::string> listed;
  for (const Command& c : tree().subcommands)
    if (!c.hidden) listed.push_back("\n  " + c.name + " ");
  EXPECT_EQ(listed.size(), 38u);
  EXPECT_TRUE(in_order(text, listed));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("mirror-catalog")));
  EXPECT_THAT(text, HasSubstr("Usage: corvane-launcher [OPTIONS] [COMMAND]"));
  EXPECT_EQ(help({"help"}), text);
  EXPECT_EQ(help({"-V"}), "corvane-launcher 0.2.109-mirror.3\n");
  EXPECT_EQ(help({"--version"}), "corvane-launcher 0.2.109-mirror.3\n");
}

TEST(CommandLine, CommandHelpScreens) {
  std::string play = help({"play", "--help"});
  EXPECT_TRUE(
      in_order(play, {"--allow-jar-downloads", "--version <VERSION>", "--instance <INSTANCE>", "--world <WORLD>",
                      "--creative", "--join <JOIN>", "--server <SERVER>", "--arg <ARG>", "--account <WHO>"}));
  EXPECT_EQ(help({"help", "play"}), play);
  std::string native = help({"native-build", "--help"});
  EXPECT_THAT(native, ::testing::Not(HasSubstr("mixins-from-source")));
  EXPECT_THAT(native, HasSubstr("[possible values: optimized]"));
  EXPECT_THAT(help({"server", "--help"}), HasSubstr("\n      --version <VERSION>\n"));
  EXPECT_TRUE(in_order(help({"account", "--help"}),
                       {"  list ", "  sign-in ", "  refresh ", "  session ", "  sign-out ", "  select "}));
  std::string dev_long = help({"developer-install", "--help"});
  EXPECT_TRUE(dev_long.starts_with("Install a local unsigned developer build. This runs"));
  EXPECT_TRUE(in_order(dev_long, {"Arguments:", "<CHECKOUT>", "Options:", "--program <PROGRAM>",
                                  "Example: corvane-launcher developer-install", "\nThis executes the checkout's"}));
  EXPECT_TRUE(help({"developer-install", "-h"})
                  .starts_with("Install a local unsigned developer build from a trusted checkout\n"));
  EXPECT_THAT(help({"storage", "--help"}), HasSubstr("Builds must be idle\n\nRust/Cargo/temp build-tool caches"));
  EXPECT_THAT(help({"storage", "--help"}), ::testing::Not(HasSubstr("possible values")));
  EXPECT_THAT(help({"logs", "-h"}), HasSubstr("How many lines of latest.log [default: 100]"));
  EXPECT_THAT(help({"mods", "search", "--help"}),
              HasSubstr("- shader: Corvane's own shader packs (Corvane's registry only)"));
  EXPECT_THAT(help({"mods", "search", "-h"}), HasSubstr("[default: resource] [possible values: mod, resource"));
  EXPECT_THAT(help({"servers", "create", "--help"}), ::testing::Not(HasSubstr("check-accounts")));
  EXPECT_THAT(help({"instance", "export", "--help"}), HasSubstr("- mrpack: Modrinth's modpack format"));
  EXPECT_THAT(help({"servers", "run", "-h"}),
              HasSubstr("Usage: corvane-launcher servers run [OPTIONS] <SERVER> -- <ARGS>..."));
  EXPECT_THAT(help({"developer-install", "-h"}),
              HasSubstr("Usage: corvane-launcher developer-install [OPTIONS] --program <PROGRAM> --trust-unsigned"));
}

TEST(CommandLine, HelpAfterAnErrorIsNotReached) {
  auto m = parse(tree(), {"play", "--bogus", "--help"});
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().code, 2);
}

TEST(CommandLine, InvalidUtf8TextIsRefusedButPathsPass) {
  std::string bad = "\xff\xfe";
  auto m = parse(tree(), {"install", bad});
  ASSERT_FALSE(m.has_value());
  EXPECT_THAT(m.error().text, HasSubstr("invalid UTF-8 was detected"));
  EXPECT_TRUE(parse(tree(), {"native-lock", bad}).has_value());
  // Overlong forms are refused like any other bad byte.
  EXPECT_FALSE(parse(tree(), {"install", "\xc0\xaf"}).has_value());
  EXPECT_TRUE(parse(tree(), {"install", "Grüße"}).has_value());
}

}  // namespace
}  // namespace corvane::cli

namespace corvane::cli {
namespace {

TEST(CommandLineLanguage, DeveloperInstallHelpIsTranslatedAndOtherHelpStaysEnglish) {
  auto fr = i18n::language_from_code("fr");
  ASSERT_TRUE(fr.has_value());
  std::vector<std::string> catalogues(static_cast<std::size_t>(*fr) + 1);
  catalogues[static_cast<std::size_t>(*fr)] = R"({
    "Install a local unsigned developer build from a trusted checkout": "Installer une version de développement",
    "The trusted clean Corvane checkout to package": "La copie de travail à empaqueter",
    "Unknown": "Inconnu",
    "The program (corvane-client, corvane-client.exe on Windows), or a zip holding it": "Le programme"
  })";
  i18n::replace_catalogues_for_tests(catalogues);
  i18n::set_language(*fr);
  Command root = root_command();
  auto text = [&](std::vector<std::string> args) {
    auto m = parse(root, args);
    return m ? std::string() : m.error().text;
  };
  EXPECT_TRUE(text({"developer-install", "-h"}).starts_with("Installer une version de développement\n"));
  EXPECT_THAT(text({"developer-install", "-h"}), ::testing::HasSubstr("La copie de travail à empaqueter"));
  EXPECT_THAT(text({"import-build", "-h"}), ::testing::HasSubstr("The program (corvane-client"));
  EXPECT_THAT(text({"storage", "--clear", "x"}), ::testing::HasSubstr("': Inconnu"));
  i18n::set_language(Language::english);
}

}  // namespace
}  // namespace corvane::cli
