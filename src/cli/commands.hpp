#pragma once

// The parsed command line as values: one record per command, mapped from the parser's
// matches. Fields carry the ids of the arguments that fill them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/parser.hpp"

namespace corvane::cli {

using Path = std::filesystem::path;
using Text = std::optional<std::string>;

enum class ClearTarget { build_files, prebuilt_games, spare_game_builds, rust_compiler, other_caches, all };
enum class ProfileArg { Optimized };
enum class PackKindArg { Resource, Shader };
enum class KindArg { Mod, Resource, Modpack, Shader, Datapack };
enum class SourceArg { Modrinth, Curseforge, Corvane };
enum class ExportFormat { mrpack, zip };

struct InstanceCommand {
  struct List {};
  struct Create {
    std::string name;
    Text copy, minecraft, loader, loader_version;
  };
  struct Versions {
    bool snapshots = false, old = false;
  };
  struct Java {
    std::string instance;
    std::optional<Path> home;
    bool auto_ = false;
    std::optional<std::uint32_t> memory;
    Text args, window;
  };
  struct Loader {
    std::string instance, loader;
    Text version;
    bool list = false;
  };
  struct Rename {
    std::string instance, name;
  };
  struct Delete {
    std::string instance;
  };
  struct Icon {
    std::string instance, icon;
  };
  struct Group {
    std::string instance;
    Text group;
  };
  struct Select {
    std::string instance;
  };
  struct Version {
    std::string instance, version;
  };
  struct Export {
    Text instance;
    ExportFormat format = ExportFormat::mrpack;
    std::vector<std::string> world;
    std::optional<Path> out;
  };
  struct Launch {
    std::string instance;
    Text pre_launch, wrapper, post_exit, env, gamemode, mangohud, dedicated_gpu;
  };
  struct Shortcut {
    Text instance;
    bool remove = false;
  };
  struct Import {
    Path file;
    Text instance;
    bool java = false;
  };
  struct Others {
    std::optional<Path> folder;
  };
  struct CopyFrom {
    std::string name;
    std::optional<Path> folder;
    Text new_name, minecraft;
  };
  std::variant<List, Create, Versions, Java, Loader, Rename, Delete, Icon, Group, Select, Version, Export, Launch,
               Shortcut, Import, Others, CopyFrom>
      value;
};

struct ServersCommand {
  struct List {};
  struct Create {
    std::string name;
    Text seed;
    std::optional<Path> copy_world;
    std::string mode, difficulty;
    std::uint32_t max_players = 10;
    bool open = false, offline = false, check_accounts = false;
    std::vector<std::string> players;
    Text version;
    bool accept_eula = false;
  };
  struct SetUp {
    Text version;
  };
  struct Run {
    std::string server;
    std::vector<std::string> args;
  };
  struct Forget {
    std::string server;
  };
  std::variant<List, Create, SetUp, Run, Forget> value;
};

struct AccountCommand {
  struct List {};
  struct SignIn {
    Text target;
  };
  struct Refresh {
    std::string who;
  };
  struct Session {
    std::string who;
  };
  struct SignOut {
    std::string who;
  };
  struct Select {
    std::string who;
  };
  std::variant<List, SignIn, Refresh, Session, SignOut, Select> value;
};

struct DataCommand {
  struct Status {};
  struct Allow {
    std::vector<std::string> kinds;
  };
  struct Deny {
    std::vector<std::string> kinds;
  };
  struct Show {};
  struct Delete {};
  struct Send {};
  struct Bug {
    std::string text;
    bool log = false, yes = false;
  };
  struct Benchmark {
    Path file;
    bool yes = false;
  };
  std::variant<Status, Allow, Deny, Show, Delete, Send, Bug, Benchmark> value;
};

struct ModpackCommand {
  struct List {};
  struct Import {
    Path path;
  };
  struct Port {
    std::string pack;
    std::optional<Path> from;
    Text version;
  };
  struct Play {
    std::string pack;
    bool allow_jar_downloads = false;
    Text version;
  };
  struct Remove {
    std::string pack;
  };
  std::variant<List, Import, Port, Play, Remove> value;
};

struct WorldsCommand {
  struct List {
    Text instance;
  };
  struct Backup {
    std::string world;
    Text instance;
  };
  struct Copy {
    std::string world;
    Text instance;
  };
  struct Delete {
    std::string world;
    Text instance;
  };
  struct DatapackList {
    std::string world;
    Text instance;
  };
  struct DatapackAdd {
    std::string world;
    Path file;
    Text instance;
  };
  struct DatapackRemove {
    std::string world, pack;
    Text instance;
  };
  std::variant<List, Backup, Copy, Delete, DatapackList, DatapackAdd, DatapackRemove> value;
};

struct PacksCommand {
  struct List {
    std::optional<PackKindArg> kind;
    Text instance;
  };
  struct Add {
    Path file;
    Text instance;
  };
  struct On {
    std::string pack;
    PackKindArg kind = PackKindArg::Resource;
    Text instance;
  };
  struct Off {
    std::string pack;
    PackKindArg kind = PackKindArg::Resource;
    Text instance;
  };
  struct Remove {
    std::string pack;
    PackKindArg kind = PackKindArg::Resource;
    Text instance;
  };
  std::variant<List, Add, On, Off, Remove> value;
};

struct ScreenshotsCommand {
  struct List {
    Text instance;
  };
  struct Delete {
    std::string screenshot;
    Text instance;
  };
  std::variant<List, Delete> value;
};

struct MultiplayerCommand {
  struct List {
    Text instance;
  };
  struct Add {
    std::string address;
    Text name, instance;
  };
  struct Remove {
    std::string server;
    Text instance;
  };
  std::variant<List, Add, Remove> value;
};

struct JavaCommand {
  struct List {};
  struct Install {
    std::string java;
  };
  std::variant<List, Install> value;
};

struct RustCommand {
  struct Status {};
  struct Install {};
  struct Remove {};
  std::variant<Status, Install, Remove> value;
};

struct ModsCommand {
  struct List {
    Text instance;
  };
  struct Search {
    std::vector<std::string> text;
    KindArg kind = KindArg::Resource;
    bool everything = false;
    SourceArg source = SourceArg::Modrinth;
    Text instance;
  };
  struct Check {
    std::string project;
    bool everything = false;
    SourceArg source = SourceArg::Modrinth;
  };
  struct Install {
    std::string project;
    Text world, instance;
    bool everything = false;
    SourceArg source = SourceArg::Modrinth;
  };
  struct Update {
    Text project;
    bool check = false;
    Text instance;
  };
  struct AddGithub {
    std::string url;
    Text mod_id;
    bool all = false;
    Text instance;
    bool trust_native_code = false;
  };
  struct UpdateGithub {
    Text id;
    bool check = false;
    Text instance;
    bool trust_native_code = false;
  };
  struct Remove {
    std::string project;
    Text instance;
  };
  struct Enable {
    std::string project;
    Text instance;
  };
  struct Disable {
    std::string project;
    Text instance;
  };
  std::variant<List, Search, Check, Install, Update, AddGithub, UpdateGithub, Remove, Enable, Disable> value;
};

// The top-level command: one case per command, in the order of the root's listing.
struct CliCommand {
  struct Completions {
    std::string shell;
  };
  struct Versions {
    bool installed = false;
  };
  struct Install {
    std::string tag;
  };
  struct MirrorCatalog {
    std::optional<Path> verify;
    std::uint64_t above = 0;
  };
  struct DeveloperInstall {
    Path checkout, program;
    bool trust_unsigned = false;
  };
  struct Remove {
    std::string tag;
  };
  struct ImportBuild {
    Path path;
    Text version;
    bool trust_unsigned = false;
  };
  struct Prepare {
    std::optional<Path> minecraft;
    bool download = false;
    Text version;
  };
  struct Play {
    bool allow_jar_downloads = false;
    Text version, instance, world;
    bool creative = false;
    Text join, server;
    std::vector<std::string> arg;
    Text account;
  };
  struct Server {
    bool allow_jar_downloads = false;
    std::optional<Path> dir;
    Text version;
    bool accept_eula = false;
  };
  struct Storage {
    std::optional<ClearTarget> clear;
  };
  struct NativeLock {
    Path folder;
    bool update_lock = false;
  };
  struct NativeBuild {
    bool sync_internals = false, catalog = false;
    std::optional<Path> catalog_output, folder, server_output;
    bool allow_jar_downloads = false;
    Text instance, version;
    bool update = false, trust_native_code = false;
    std::optional<ProfileArg> profile;
    bool mixins_from_source = false, back_up_worlds = false;
  };
  struct Notes {
    Text tag;
  };
  struct Links {};
  struct Account {
    std::optional<AccountCommand> command;
  };
  struct Settings {
    Text key, value;
  };
  struct GameArgs {
    Text args;
  };
  struct ShareLog {
    Text instance;
  };
  struct UnshareLog {
    std::string shared;
  };
  struct Logs {
    std::uint64_t lines = 100;
    bool crash = false;
  };
  struct Update {
    bool check = false;
  };
  struct DesktopEntry {
    bool remove = false;
  };
  struct BugReport {
    std::string text;
    bool log = false;
  };
  struct Data {
    std::optional<DataCommand> command;
  };
  struct Instance {
    std::optional<InstanceCommand> command;
  };
  struct Worlds {
    std::optional<WorldsCommand> command;
  };
  struct Packs {
    std::optional<PacksCommand> command;
  };
  struct Java {
    std::optional<JavaCommand> command;
  };
  struct Screenshots {
    std::optional<ScreenshotsCommand> command;
  };
  struct Multiplayer {
    std::optional<MultiplayerCommand> command;
  };
  struct Modpack {
    std::optional<ModpackCommand> command;
  };
  struct Mods {
    std::optional<ModsCommand> command;
  };
  struct Rust {
    std::optional<RustCommand> command;
  };
  struct Servers {
    std::optional<ServersCommand> command;
  };
  struct Mcp {};
  struct AgentConfig {
    Text client;
    bool test = false;
  };
  struct NoAi {
    Text state;
  };
  struct Benchmark {
    std::uint64_t repeats = 5;
  };

  std::variant<Completions, Versions, Install, MirrorCatalog, DeveloperInstall, Remove, ImportBuild, Prepare, Play,
               Server, Storage, NativeLock, NativeBuild, Notes, Links, Account, Settings, GameArgs, ShareLog,
               UnshareLog, Logs, Update, DesktopEntry, BugReport, Data, Instance, Worlds, Packs, Java, Screenshots,
               Multiplayer, Modpack, Mods, Rust, Servers, Mcp, AgentConfig, NoAi, Benchmark>
      value;
};

// The parsed command line.
struct Cli {
  bool json = false;
  std::optional<CliCommand> command;
};

// Mapping errors are the parser's texts (without "error: ").
using MapResult = std::expected<CliCommand, std::string>;
MapResult from_arg_matches(const Matches& root);

bool instance_has_subcommand(std::string_view name);
bool servers_has_subcommand(std::string_view name);
bool account_has_subcommand(std::string_view name);
bool data_has_subcommand(std::string_view name);
bool modpack_has_subcommand(std::string_view name);
bool worlds_has_subcommand(std::string_view name);
bool packs_has_subcommand(std::string_view name);
bool screenshots_has_subcommand(std::string_view name);
bool multiplayer_has_subcommand(std::string_view name);
bool java_has_subcommand(std::string_view name);
bool rust_has_subcommand(std::string_view name);
bool mods_has_subcommand(std::string_view name);

// Each takes the group's matches (holding the subcommand) and gives its record.
std::expected<InstanceCommand, std::string> instance_from_matches(const Matches& group);
std::expected<ServersCommand, std::string> servers_from_matches(const Matches& group);
std::expected<AccountCommand, std::string> account_from_matches(const Matches& group);
std::expected<DataCommand, std::string> data_from_matches(const Matches& group);
std::expected<ModpackCommand, std::string> modpack_from_matches(const Matches& group);
std::expected<WorldsCommand, std::string> worlds_from_matches(const Matches& group);
std::expected<PacksCommand, std::string> packs_from_matches(const Matches& group);
std::expected<ScreenshotsCommand, std::string> screenshots_from_matches(const Matches& group);
std::expected<MultiplayerCommand, std::string> multiplayer_from_matches(const Matches& group);
std::expected<JavaCommand, std::string> java_from_arg_matches(const Matches& group);
std::expected<RustCommand, std::string> rust_from_arg_matches(const Matches& group);
std::expected<ModsCommand, std::string> mods_from_arg_matches(const Matches& group);

// The name a command is typed as.
std::string_view command_name(const CliCommand& command);

}  // namespace corvane::cli
