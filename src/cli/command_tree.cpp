#include "cli/command_tree.hpp"

#include <array>
#include <utility>

#include "corvane/version.hpp"
#include "i18n/i18n.hpp"

namespace corvane::cli {

namespace {

// A text of the tree shown in the user's language.
std::string tr(std::string_view english) { return std::string(i18n::translate(english)); }

const std::string instance_help = "The instance (default: the selected one)";
const std::string native_trust_help = "Allow native code for this install (remembered; revoke in Settings, Storage)";
const std::string jar_downloads_help = "Allow missing original Java asset/data jars to be downloaded from Modrinth";

Arg instance_option(bool with_help = true) {
  Arg a = option("instance");
  if (with_help) a.help(instance_help);
  return a;
}

Command completions() {
  return Command("completions")
      .about_is("Write a shell completion script to stdout")
      .arg(positional("shell").required().values(
          {{"bash", ""}, {"elvish", ""}, {"fish", ""}, {"powershell", ""}, {"zsh", ""}}));
}

Command versions() {
  return Command("versions")
      .about_is("List Corvane releases, or the installed versions")
      .arg(flag("installed").help("Only the versions installed here (no network)"));
}

Command install() {
  return Command("install")
      .about_is("Download and install a release (a tag such as v2026.10.13, or \"latest\")")
      .arg(positional("tag").required());
}

Command mirror_catalog() {
  Command c("mirror-catalog");
  c.hidden = true;
  c.about_is("The signed catalog of Corvane's download mirror in use, or why there is none")
      .arg(option("verify")
               .value_type(ValueType::path)
               .help("Check a staged catalog.json instead, as this launcher would take it: its signature, its rules, "
                     "and every file it lists that the folder holds"))
      .arg(option("above")
               .value_type(ValueType::u64)
               .default_is("0")
               .help("With --verify: the seq last published, which it must be above"));
  return c;
}

// The developer-install argument set: its three arguments, all required.
Command developer_install_args(Command cmd) {
  return cmd
      .arg(positional("checkout")
               .required()
               .value_type(ValueType::path)
               .help(tr("The trusted clean Corvane checkout to package")))
      .arg(option("program")
               .required()
               .value_type(ValueType::path)
               .help(tr("The real corvane-client executable built from that committed checkout")))
      .arg(flag("trust_unsigned")
               .required()
               .help(tr("Allow executing this checkout's build code and unsigned game with your rights")));
}

Command developer_install() {
  Command c = developer_install_args(Command("developer-install"));
  c.about_is(tr("Install a local unsigned developer build from a trusted checkout"))
      .long_about_is(tr(
          "Install a local unsigned developer build. This runs the checkout's build code through cargo run -p xtask "
          "-- package. Commit tracked changes and rebuild first. Build corvane-ctl, corvane-prepare and corvane-server "
          "beside the game, generate corvane-wasm-std.wasm beside it with cargo run --locked -p cargo-corvane-mod -- "
          "wasm-std PATH, and compile exporters into the checkout's exporters folder. Native builds use the saved "
          "local source commit, including unpublished commits. Select this base explicitly; automatic updates never "
          "replace it."))
      .after_help_is(tr("Example: corvane-launcher developer-install CHECKOUT --program "
                        "CHECKOUT/target/debug/corvane-client --trust-unsigned") +
                     "\n" +
                     tr("This executes the checkout's build code and an unsigned game with your rights. Trust both "
                        "before continuing."));
  return c;
}

Command remove() { return Command("remove").about_is("Remove an installed version").arg(positional("tag").required()); }

Command import_build() {
  return Command("import-build")
      .about_is(
          "Install a game program you have, such as a corvane-client built on your fork's Actions, as its own "
          "version on an installed base's game files, and select it. A local unsigned developer base is allowed only "
          "when explicitly selected or named with --version. Nothing signed it: it runs with your rights, and updates "
          "never replace it")
      .after_help_is(
          "The program must match this computer's executable format and carry the exact "
          "`corvane-game-executable;`\nidentity signature embedded by ordinary and launcher-generated games. It "
          "carries no mod API level or build id,\nand is not a signature of authenticity. Unmarked programs are "
          "refused.")
      .arg(positional("path")
               .required()
               .value_type(ValueType::path)
               .help("The program (corvane-client, corvane-client.exe on Windows), or a zip holding it"))
      .arg(option("version").help(
          "The installed base whose game files it plays with (default: the selected usable base, else the newest "
          "release or Nightly; developer bases need explicit selection)"))
      .arg(
          flag("trust_unsigned").help("You picked this build yourself and trust it with full access to this computer"));
}

Command prepare() {
  return Command("prepare")
      .about_is("Prepare a version's resources from your own Minecraft install, or from Mojang")
      .arg(option("minecraft")
               .value_type(ValueType::path)
               .conflicts_with({"download"})
               .help("The game folder of the official launcher, Prism Launcher, MultiMC, the Modrinth App, "
                     "ATLauncher or GDLauncher (default: the launcher's, then every launcher's default)"))
      .arg(flag("download")
               .help("Download Minecraft from Mojang for the signed-in account, instead of using an install"))
      .arg(option("version").help("The installed version (default: the selected one)"));
}

Command play() {
  return Command("play")
      .about_is("Start the client (needs a signed-in Microsoft account)")
      .arg(flag("allow_jar_downloads").help(jar_downloads_help))
      .arg(option("version").help("Installed version to play (default: instance version)"))
      .arg(option("instance")
               .help("The instance to play (its name or id; default: the selected one). A Java instance starts its "
                     "Minecraft: "
                     "Java Edition, downloaded with its Java the first time"))
      .arg(option("world").help("Open or create this world (a folder under saves) at once"))
      .arg(flag("creative").help("Creative mode for a new world"))
      .arg(option("join").help("Join a friend's world with its invite code"))
      .arg(option("server")
               .conflicts_with({"world", "join"})
               .help("Join this server at once: an address, or a server of the list by name or position"))
      .arg(option("arg").multiple().allow_hyphen_values().help(
          "An extra argument for the game, passed through as-is (repeatable), for example --server-thread"))
      .arg(option("account").value_name_is("WHO").help(
          "Play this launch as this signed-in account (its name or UUID), without changing the one `account select` "
          "picked: several games can play as several accounts at once"));
}

Command server() {
  return Command("server")
      .about_is("Run a dedicated server here; type commands into its console")
      .arg(flag("allow_jar_downloads").help(jar_downloads_help))
      .arg(option("dir").value_type(ValueType::path).help("The server's folder (default: the one the launcher uses)"))
      .arg(option("version"))
      .arg(flag("accept_eula").help("Agree to the Minecraft EULA (" + std::string(eula_address) + ")"));
}

Command storage() {
  return Command("storage")
      .about_is("Show disposable storage by category as JSON. Builds must be idle")
      .long_about_is(
          "Show disposable storage by category as JSON. Builds must be idle\n\nRust/Cargo/temp build-tool caches "
          "remain clearable. Game-accessible caches, installed-version removal and automatic runtime eviction retain "
          "files while any launch path lacks enforceable lifetime exclusion; an empty process scan is not "
          "authorization. Read-only reports stay available. Private launch records and raw captures are collected "
          "together only after all participating owners exit, under the exclusive permanent namespace gate. "
          "Published unit keys persist until exclusive unit removal. Registry entry counts are logged; lock entries "
          "are not age-collected.")
      .arg(option("clear")
               .values({{"build-files", ""},
                        {"prebuilt-games", ""},
                        {"spare-game-builds", ""},
                        {"rust-compiler", ""},
                        {"other-caches", ""},
                        {"all", ""}})
               .hide_possible_values()
               .checked_by(parse_clear_target)
               .help("Request cleanup of build-files, prebuilt-games, spare-game-builds, rust-compiler, other-caches "
                     "or all rows; game-accessible caches refuse cleanup without enforceable lifetime exclusion"));
}

Command native_lock() {
  return Command("native-lock")
      .about_is("Generate the registry-only Cargo.lock for one native mod, without executing mod code")
      .arg(positional("folder").required().value_type(ValueType::path))
      .arg(flag("update_lock").help("Explicitly replace an existing lock with newly resolved registry pins"));
}

Command native_build() {
  return Command("native-build")
      .about_is(
          "Native mods (docs/modding/src/how-to/native-mods.md): compile flat Rust mod projects against the "
          "instance's exact Corvane source revision with the launcher's own Rust, as the version the instance then "
          "plays. Not sandboxed: the mods' code runs with your rights")
      .arg(flag("sync_internals")
               .conflicts_with({"server_output", "instance", "version", "update", "profile"})
               .requires_ids({"folder"})
               .help("Discover internal uses through compiler diagnostics. Prints resolved declarations as JSON for "
                     "cargo corvane-mod internals sync; never installs or selects a game"))
      .arg(flag("catalog")
               .conflicts_with({"sync_internals", "server_output", "instance", "version", "update", "profile"})
               .requires_ids({"folder"}))
      .arg(option("catalog_output")
               .value_type(ValueType::path)
               .requires_ids({"catalog"})
               .help("Copy discovery catalogs into this caller-owned empty directory"))
      .arg(positional("folder")
               .value_type(ValueType::path)
               .help("A mod folder (corvane-mod.toml with [native], Cargo.toml and src/), or a folder of them "
                     "(default: the "
                     "native mods installed and turned on in the instance). Server exports also read wasm internals "
                     "declarations from .cmod packages directly in this folder"))
      .arg(option("server_output")
               .value_name_is("DIR")
               .value_type(ValueType::path)
               .conflicts_with({"instance"})
               .requires_ids({"folder"})
               .help("Export mode: build a standalone dedicated-server engine into this folder instead of an "
                     "instance's build. Needs a mod FOLDER; no instance is read or changed, and no launcher config "
                     "is written"))
      .arg(flag("allow_jar_downloads")
               .requires_ids({"server_output"})
               .help("Allow exact-hash jar downloads into the local cache for the server export; jar bytes are never "
                     "included in the exported folder"))
      .arg(option("instance")
               .help("The instance whose installed native mods to build, and which then plays the build (default: the "
                     "selected "
                     "one)"))
      .arg(option("version").help(
          "The installed version whose game files the build reuses, and whose commit it builds on when no mod pins "
          "one (default: the one the instance plays, so a rebuild stays on its Corvane)"))
      .arg(flag("update")
               .conflicts_with({"version"})
               .help("Move to the newest installed release or Nightly instead of the Corvane the instance plays "
                     "(rebuilds the mods for that pinned SDK)"))
      .arg(flag("trust_native_code").help(native_trust_help))
      .arg(option("profile")
               .values({{"optimized", ""}})
               .help("Native mods use the pinned SDK's optimized compilation settings. The game is never rebuilt by a "
                     "mod build"))
      .arg(flag("mixins_from_source")
               .hidden()
               .help("Build the corvane-mixins tool from its pinned source instead of downloading the prebuilt one: "
                     "for CI, which keeps that path proven"))
      .arg(flag("back_up_worlds")
               .conflicts_with({"server_output"})
               .help("When a mod this build can't use was saved into the instance's worlds, back those worlds up "
                     "(into the game folder's backups/) and build without it. Without this the build stops and names "
                     "the worlds, leaving the instance as it is"));
}

Command notes() {
  return Command("notes").about_is("Show a release's patch notes (default: the newest)").arg(positional("tag"));
}

Command links() { return Command("links").about_is("Show the website, roadmap and documentation links"); }

Command account() {
  return Command("account")
      .about_is("Microsoft accounts: list them (the default), sign in, sign out, or pick the one that plays")
      .sub(Command("list").about_is("The signed-in accounts and which one plays"))
      .sub(Command("sign-in")
               .about_is("Sign in with a Microsoft account in your browser (device code). Play needs one.")
               .arg(option("target").long_is("for").help(
                   "Sign this account (name or UUID) in again: another Microsoft account is refused and who plays "
                   "stays the same")))
      .sub(Command("refresh")
               .about_is("Renew an account's session now, even when its access token is still fresh")
               .arg(positional("who").required()))
      .sub(Command("session")
               .about_is("Renew an account's session for a game already running: prints the read-once session file "
                         "it hands over (`--json`: {\"session_file\"} or {\"authentication\"} when it can't)")
               .arg(positional("who").required()))
      .sub(Command("sign-out")
               .about_is("Sign out: the account's tokens leave the keychain (and the secrets file, where it kept "
                         "them)")
               .arg(positional("who").required().help("Its name or UUID")))
      .sub(Command("select").about_is("Play as this account").arg(positional("who").required()));
}

Command settings() {
  std::vector<PossibleValue> keys;
  for (const char* k : {"selected-version", "minecraft-dir", "server-dir", "install-new-versions", "prune-old-versions",
                        "keep-versions", "opening-animation", "game-architecture", "proxy", "while-playing", "language",
                        "accent", "background", "cache-limit-gib"})
    keys.push_back({k, ""});
  return Command("settings")
      .about_is(
          "Show the launcher's settings, or set one (the Settings page): selected-version TAG (use this version for "
          "the selected Corvane instance), game-architecture auto|x64|arm64, minecraft-dir PATH, server-dir PATH "
          "(\"default\" resets a folder), install-new-versions on|off, prune-old-versions on|off (delete old versions "
          "after an install, keeping the ones instances use and the newest few), keep-versions N (how many of the "
          "newest to keep; \"default\" is 2), opening-animation on|off, proxy http://host:port|socks5://host:port "
          "(\"default\" removes it), while-playing stay|minimize|hide (what the window does while the game runs), "
          "language system|en|fr|ru|de|zh|es|uk|pl (the window's language; system follows the computer's), accent "
          "violet|blue|teal|green|amber|red|pink|#rrggbb|DEGREES (a named accent, any colour, or any hue), "
          "background PATH (a picture behind Home; \"default\" shows Corvane's landscape), cache-limit-gib N "
          "(managed cache limit in GiB: 10, 25 (default), 50, 100; 0 disables automatic cleanup)")
      .arg(positional("key").values(std::move(keys)))
      .arg(positional("value").requires_ids({"key"}).help("The new value (with KEY)"));
}

Command game_args() {
  return Command("game-args")
      .about_is(
          "Show or set the extra arguments the game starts with (for example --server-thread); quotes group a "
          "word with spaces in it")
      .arg(positional("args").allow_hyphen_values().help("Omit to show the current arguments"));
}

Command share_log() {
  return Command("share-log")
      .about_is("Upload an instance's latest.log to " + std::string(log_paste_host) +
                " (a paste service for Minecraft logs) and print its link, for a bug report: only when the player "
                "asks. The home folder, the user name and the account names are taken out first; the link expires "
                "after 90 days unread")
      .arg(option("instance").help("The instance (default: the selected one)"));
}

Command unshare_log() {
  return Command("unshare-log")
      .about_is("Delete a log shared with share-log: the \"<id>:<token>\" it printed")
      .arg(positional("shared").required());
}

Command logs() {
  return Command("logs")
      .about_is("Print the end of the game's log (logs/latest.log in the game folder), or its newest crash report")
      .arg(option("lines").value_type(ValueType::usize).default_is("100").help("How many lines of latest.log"))
      .arg(flag("crash").help("The newest crash report instead"));
}

Command update() {
  return Command("update")
      .about_is("Look for a newer Corvane release and launcher, and install them")
      .arg(flag("check").help("Only report what is available"));
}

Command desktop_entry() {
  return Command("desktop-entry")
      .about_is(
          "Linux: put Corvane in the applications menu (an entry and the icon, under $XDG_DATA_HOME), or take "
          "it out with --remove")
      .arg(flag("remove").help("Remove the entry and the icon, and stop adding them back"));
}

Command bug_report() {
  return Command("bug-report")
      .about_is("Write a bug report to a file you attach to the issue by hand; nothing is sent (docs/telemetry.md)")
      .arg(positional("text").required())
      .arg(flag("log").help("Add the end of the game's log (names and worlds hidden, without chat)"));
}

Command data() {
  return Command("data")
      .about_is(
          "Opt-in data collection (docs/telemetry.md): what is allowed, what would be sent, and deleting it; "
          "all off until you allow a kind")
      .sub(Command("status").about_is("What is allowed, the install ID and how many items wait (the default)"))
      .sub(Command("allow")
               .about_is("Turn kinds on: performance, crashes, bugs, benchmarks, or all")
               .arg(positional("kinds").required().multiple()))
      .sub(Command("deny")
               .about_is("Turn kinds off: performance, crashes, bugs, benchmarks, or all")
               .arg(positional("kinds").required().multiple()))
      .sub(Command("show").about_is("Print exactly what would be sent"))
      .sub(Command("delete").about_is("Delete everything sent from here, and what waits, and take a new install ID"))
      .sub(Command("send").about_is("Send what is waiting now"))
      .sub(Command("bug")
               .about_is("Send a bug report you write; it is printed first, as it would leave")
               .arg(positional("text").required())
               .arg(flag("log").help("Add the end of the game's log (scrubbed, without chat)"))
               .arg(flag("yes").help("Send without asking")))
      .sub(Command("benchmark")
               .about_is("Upload a benchmark report (docs/benchmark-report.md); it is printed first")
               .arg(positional("file").required().value_type(ValueType::path))
               .arg(flag("yes")));
}

Command instance() {
  Command c = instance_command(Command("instance"));
  c.about_is("Instances: separate game folders, each with its own worlds, options and packs");
  return c;
}

Command worlds() {
  Command c = worlds_command(Command("worlds"));
  c.about_is("An instance's single-player worlds: list them, back one up, copy or delete it");
  return c;
}

Command packs() {
  Command c = packs_command(Command("packs"));
  c.about_is("An instance's resource and shader packs: list, add, turn on or off, remove");
  return c;
}

Command java() {
  return Command("java")
      .about_is("Java for Minecraft: Java Edition instances: list the runtimes, download Mojang's")
      .sub(Command("list").about_is(
          "The Java runtimes Corvane downloaded from Mojang and the ones installed on this computer"))
      .sub(Command("install")
               .about_is("Download Mojang's Java runtime: a major (8, 16, 17, 21, 25) or a component name from a "
                         "version's JSON (java-runtime-delta)")
               .arg(positional("java").required()));
}

Command screenshots() {
  return Command("screenshots")
      .about_is("The screenshots F2 took in an instance: list, delete")
      .sub(Command("list")
               .about_is("The screenshots, the newest first, with their files (the default)")
               .arg(instance_option()))
      .sub(Command("delete")
               .about_is("Move a screenshot to the system's trash")
               .arg(positional("screenshot").required().help("Its file name, with or without .png"))
               .arg(instance_option(false)));
}

Command multiplayer() {
  return Command("multiplayer")
      .about_is("The servers in an instance's Multiplayer list (servers.dat): list, add, remove")
      .sub(
          Command("list").about_is("The servers of the game's Multiplayer screen (the default)").arg(instance_option()))
      .sub(Command("add")
               .about_is("Add a server to the list")
               .arg(positional("address").required().help(
                   "Its address, as in the game's Add Server (host or host:port)"))
               .arg(option("name").help("Its name in the list (default: Minecraft Server)"))
               .arg(instance_option(false)))
      .sub(Command("remove")
               .about_is("Remove a server from the list: its position from 1, name or address")
               .arg(positional("server").required())
               .arg(instance_option(false)));
}

Command modpack() {
  return Command("modpack")
      .about_is(
          "Modpacks: import a Java pack, see its coverage report, port what this computer can and play it as "
          "its own profile (docs/modpacks.md)")
      .sub(Command("list").about_is("The imported packs and their coverage (the default)"))
      .sub(Command("import")
               .about_is("Import a .mrpack, a CurseForge zip or an instance folder, and write its coverage report")
               .arg(positional("path").required().value_type(ValueType::path)))
      .sub(Command("port")
               .about_is("Get the jars of what this computer can port and carry them over")
               .arg(positional("pack").required().help("The pack's folder name, as list shows it"))
               .arg(option("from")
                        .value_type(ValueType::path)
                        .help("A folder with your own jars (an installed instance, a downloads folder)"))
               .arg(option("version").help("The installed version the ports are for (default: the selected one)")))
      .sub(Command("play")
               .about_is("Play a ported pack as its own profile")
               .arg(positional("pack").required())
               .arg(flag("allow_jar_downloads").help(jar_downloads_help))
               .arg(option("version")))
      .sub(Command("remove")
               .about_is("Remove an imported pack: its jars, ports and the profile's saves")
               .arg(positional("pack").required()));
}

Command mods() {
  Command c = mods_command(Command("mods"));
  c.about_is(
      "The mod browser: Java mods, resource packs and modpacks from Modrinth (CurseForge support is coming "
      "soon), each file checked against its checksum (docs/mod-browser.md)");
  return c;
}

Command rust() {
  return Command("rust")
      .about_is(
          "The portable Rust toolchain native mods compile with (docs/modding/src/how-to/native-mods.md): the "
          "launcher's own, in its data folder, never installed on the system")
      .sub(
          Command("status").about_is("Whether it is installed, its version and whether this computer can link with it"))
      .sub(Command("install").about_is("Download the pinned toolchain from " + std::string(rust_download_host) +
                                       " (once), checked by SHA-256"))
      .sub(Command("remove").about_is("Delete the toolchain and the native builds' Cargo home"));
}

Command servers() {
  Command c = servers_command(Command("servers"));
  c.about_is(
      "Servers hosted with corvane-server (the Servers page): list them, create one, or run any "
      "corvane-server command on one");
  return c;
}

Command mcp() {
  return Command("mcp").about_is(
      "Serve the Model Context Protocol on stdin and stdout, for AI agents (refused while No AI is on)");
}

Command agent_config() {
  return Command("agent-config")
      .about_is(
          "How to connect an AI agent (Claude Code, Codex, Cursor, any MCP client) to `mcp`: the config to "
          "paste and the command that adds it (refused while No AI is on)")
      .arg(option("client")
               .values({{"claude-code", ""}, {"codex", ""}, {"cursor", ""}, {"generic", ""}})
               .help("Only this client"))
      .arg(flag("test").help("Start the MCP server as a client would and say whether it answered"));
}

Command no_ai() {
  return Command("no-ai")
      .about_is(
          "Show or set No AI: on hides and turns off every AI feature (the companion, agent control, "
          "corvane-ctl and both MCP servers); off, the default, makes them available")
      .arg(positional("state").values({{"on", ""}, {"off", ""}}).help("Omit to show the current state"));
}

Command benchmark() {
  return Command("benchmark")
      .about_is(
          "Measure the launcher: starts (the first is the cold one), page switching, idle CPU and memory, the "
          "release list fetch; writes a benchmark report to benchmarks/ in its data folder")
      .arg(option("repeats").value_type(ValueType::u64).default_is("5").help("How many times to start it"));
}

}  // namespace

Command instance_command(Command cmd) {
  const std::string others_folder_help =
      "Look in this folder instead: a launcher's folder, a folder of instances (its instances/, the CurseForge "
      "app's Instances) or one instance";
  return cmd.sub(Command("list").about_is("The instances, each with its game folder (* = the one Play starts)"))
      .sub(Command("create")
               .about_is("Make an instance: empty but for your options and name, or a copy of another one's worlds, "
                         "options and packs")
               .arg(positional("name").required())
               .arg(option("copy").help("The instance to copy (its name or id)"))
               .arg(option("minecraft")
                        .conflicts_with({"copy"})
                        .help("Make a Minecraft: Java Edition instance of this version (1.21.4, latest or "
                              "latest-snapshot) instead of a Corvane one"))
               .arg(option("loader")
                        .requires_ids({"minecraft"})
                        .help("With this mod loader: fabric, quilt, forge or neoforge"))
               .arg(option("loader_version")
                        .requires_ids({"loader"})
                        .help("The loader's version (default: its newest stable one)")))
      .sub(Command("versions")
               .about_is("The versions of Minecraft: Java Edition a Java instance can play, the newest first")
               .arg(flag("snapshots").help("Snapshots too"))
               .arg(flag("old").help("Old betas and alphas too")))
      .sub(
          Command("java")
              .about_is("A Java instance's Java: its own Java home or the automatic pick, memory and JVM arguments")
              .arg(positional("instance").required())
              .arg(option("home").value_type(ValueType::path).conflicts_with({"auto"}).help("A Java home to run it on"))
              .arg(flag("auto").help("Go back to the Java the version needs, picked or downloaded by the launcher"))
              .arg(option("memory").value_type(ValueType::u32).help("The most memory the game may use, in MiB"))
              .arg(option("args").allow_hyphen_values().help("Extra JVM arguments (one string; \"\" clears them)"))
              .arg(option("window").help(
                  "The game window's size, as 1280x720; \"default\" goes back to the game's own")))
      .sub(Command("loader")
               .about_is("A Java instance's mod loader: fabric, quilt, forge or neoforge, or none. --list shows its "
                         "versions")
               .arg(positional("instance").required())
               .arg(positional("loader").required())
               .arg(option("version").help("The loader's version (default: its newest stable one)"))
               .arg(flag("list")
                        .conflicts_with({"version"})
                        .help("List the loader's versions for the instance's Minecraft instead")))
      .sub(Command("rename")
               .about_is("Rename an instance (its folder stays)")
               .arg(positional("instance").required())
               .arg(positional("name").required()))
      .sub(Command("delete")
               .about_is("Delete an instance: its folder (worlds, options, packs) goes to the Trash, where you can get "
                         "it back. Corvane's own instance stays")
               .arg(positional("instance").required()))
      .sub(Command("icon")
               .about_is("Set an instance's icon: a block or item name from your prepared files (grass_block), a "
                         "colour (#3fa7d6), or none")
               .arg(positional("instance").required())
               .arg(positional("icon").required()))
      .sub(Command("group")
               .about_is("Put an instance in a sidebar group, or take it out with no group")
               .arg(positional("instance").required())
               .arg(positional("group")))
      .sub(Command("select").about_is("Make Play start this instance").arg(positional("instance").required()))
      .sub(Command("version")
               .about_is("Keep an instance on one installed Corvane version, or \"latest\" to follow updates again")
               .arg(positional("instance").required())
               .arg(positional("version").required()))
      .sub(Command("export")
               .about_is("Export an instance (or a port) to share: its settings, packs, Corvane mods and the worlds "
                         "named, as a .mrpack (resource packs from Modrinth listed by download) or a zip. Never logs, "
                         "screenshots or account data; worlds go without their per-player files")
               .arg(positional("instance").help(instance_help))
               .arg(option("format")
                        .values({{"mrpack", "Modrinth's modpack format"}, {"zip", "The game folder's layout, zipped"}})
                        .default_is("mrpack"))
               .arg(option("world").multiple().help("A world to put in it (its name or folder); repeat for more"))
               .arg(option("out")
                        .value_type(ValueType::path)
                        .help("Where to write it (default: \"<name>.mrpack\" in the current folder)")))
      .sub(Command("launch")
               .about_is("Show or set what runs around an instance's game: a shell command before it (the game "
                         "starts only if it succeeds), a wrapper it runs through (`nice -n 5`), environment variables "
                         "(\"NAME=value NAME2=value\") and a shell command after it exits. An empty value clears one. "
                         "The game and the commands also get INST_NAME, INST_ID, INST_DIR, INST_MC_DIR and, for a Java "
                         "instance, INST_JAVA. On Linux, also GameMode, MangoHud and the dedicated graphics card, when "
                         "the computer has them")
               .arg(positional("instance").required())
               .arg(option("pre_launch"))
               .arg(option("wrapper"))
               .arg(option("post_exit"))
               .arg(option("env"))
               .arg(option("gamemode").help("Linux: run it through GameMode (gamemoderun), on or off"))
               .arg(option("mangohud").help("Linux: MangoHud's overlay, on or off"))
               .arg(option("dedicated_gpu")
                        .help("Linux: the dedicated graphics card (DRI_PRIME, or NVIDIA's offload), on or off")))
      .sub(Command("shortcut")
               .about_is("Put a shortcut on the desktop that plays an instance (`play --instance`): a .desktop file "
                         "(also in the applications menu) on Linux, an app on macOS, a .lnk on Windows")
               .arg(positional("instance").help(instance_help))
               .arg(flag("remove").help("Move the instance's shortcuts to the trash instead")))
      .sub(Command("import")
               .about_is("Import what a file is, as dropping it on the window does: a shared instance (a .mrpack "
                         "without mod loaders, such as `instance export` writes, or a game folder zip) becomes a new "
                         "instance; a Java modpack goes to the Modpacks import; a resource or shader pack into the "
                         "instance (default: the selected one)")
               .arg(positional("file").required().value_type(ValueType::path))
               .arg(option("instance").help("The instance a pack goes into"))
               .arg(flag("java").help("A .mrpack becomes a Minecraft: Java Edition instance with its Minecraft "
                                      "version, mod loader, mods and overrides, instead of a Corvane instance or a "
                                      "Modpacks import")))
      .sub(Command("others")
               .about_is("List the instances other launchers keep (Prism Launcher, MultiMC, the official launcher, "
                         "the CurseForge app, the Modrinth App), read without changing anything there")
               .arg(option("folder").value_type(ValueType::path).help(others_folder_help)))
      .sub(Command("copy-from")
               .about_is("Copy another launcher's instance into a new Java instance: its Minecraft version and its "
                         "game folder (worlds, mods, packs, options); the other launcher's copy stays as it is")
               .arg(positional("name").required().help("Its name, as `instance others` lists it"))
               .arg(option("folder").value_type(ValueType::path).help(others_folder_help))
               .arg(option("new_name").long_is("as").help("The new instance's name (default: the same)"))
               .arg(option("minecraft")
                        .help("The Minecraft version it plays, when its launcher doesn't say (the CurseForge app, the "
                              "Modrinth "
                              "App)")));
}

Command servers_command(Command cmd) {
  return cmd.sub(Command("list").about_is("The servers, their folder and whether they run"))
      .sub(Command("create")
               .about_is("Create a server; with no options it is a new world, survival, normal, 10 players, friends "
                         "only")
               .arg(option("name").default_is("My server"))
               .arg(option("seed").help("The new world's seed (default: random)"))
               .arg(option("copy_world")
                        .value_type(ValueType::path)
                        .conflicts_with({"seed"})
                        .help("Start from a copy of this world folder (one of your saves)"))
               .arg(option("mode")
                        .values({{"survival", ""}, {"creative", ""}, {"adventure", ""}, {"spectator", ""}})
                        .default_is("survival"))
               .arg(option("difficulty")
                        .values({{"peaceful", ""}, {"easy", ""}, {"normal", ""}, {"hard", ""}})
                        .default_is("normal"))
               .arg(option("max_players").value_type(ValueType::u32).default_is("10"))
               .arg(flag("open").help("Let anyone in (no whitelist)"))
               .arg(flag("offline").help(
                   "Do not check players' Minecraft accounts (offline mode: anyone can use any name)"))
               .arg(flag("check_accounts")
                        .hidden()
                        .conflicts_with({"offline"})
                        .help("Kept for old scripts: account checking is now the default"))
               .arg(option("players").long_is("player").multiple().help(
                   "Who may join (repeatable); the first becomes an operator"))
               .arg(option("version").help(
                   "The installed version whose programs and game files servers use, if none are set up yet"))
               .arg(flag("accept_eula").help("Agree to the Minecraft EULA (" + std::string(eula_address) + ")")))
      .sub(Command("set-up")
               .about_is("Copy an installed, prepared version's programs and game files for the servers (again)")
               .arg(option("version")))
      .sub(Command("run")
               .about_is("Run a corvane-server command on a server, for example: servers run \"My server\" -- status")
               .arg(positional("server").required().help("The server's name or folder"))
               .arg(positional("args").required().multiple().last()))
      .sub(Command("forget")
               .about_is("Take a server off the list (its folder stays)")
               .arg(positional("server").required()));
}

Command worlds_command(Command cmd) {
  auto world_sub = [](std::string name, std::string about) {
    return Command(std::move(name)).about_is(std::move(about)).arg(positional("world").required());
  };
  return cmd
      .sub(Command("list")
               .about_is("The worlds: name, mode, version, last played and size (the default)")
               .arg(instance_option()))
      .sub(Command("backup")
               .about_is("Zip a world into the instance's backups/ folder, as the game's Make Backup does")
               .arg(positional("world").required().help("Its folder or name"))
               .arg(instance_option(false)))
      .sub(world_sub("copy", "Copy a world beside it, as \"<name> (1)\"").arg(instance_option(false)))
      .sub(world_sub("delete", "Move a world to the system's trash").arg(instance_option(false)))
      .sub(world_sub("datapack-list", "A world's data packs, and which are on").arg(instance_option(false)))
      .sub(world_sub("datapack-add", "Copy a data pack zip into a world (the game turns it on when the world opens)")
               .arg(positional("file").required().value_type(ValueType::path))
               .arg(instance_option(false)))
      .sub(world_sub("datapack-remove", "Move a world's data pack to the system's trash")
               .arg(positional("pack").required().help("Its file name, with or without .zip"))
               .arg(instance_option(false)));
}

Command packs_command(Command cmd) {
  auto kind = [] { return option("kind").values({{"resource", ""}, {"shader", ""}}); };
  return cmd
      .sub(Command("list")
               .about_is("The resource and shader packs, and which are on (the default)")
               .arg(kind().help("Only this kind"))
               .arg(instance_option()))
      .sub(Command("add")
               .about_is("Copy a pack file in: a resource pack .zip, a shader pack .zip or a .cshader")
               .arg(positional("file").required().value_type(ValueType::path))
               .arg(instance_option(false)))
      .sub(Command("on")
               .about_is("Turn a pack on (a resource pack goes on top; a shader pack replaces the one that was on)")
               .arg(positional("pack").required().help("Its file name or title"))
               .arg(kind().default_is("resource"))
               .arg(instance_option(false)))
      .sub(Command("off")
               .about_is("Turn a pack off")
               .arg(positional("pack").required())
               .arg(kind().default_is("resource"))
               .arg(instance_option(false)))
      .sub(Command("remove")
               .about_is("Turn a pack off and move it to the system's trash")
               .arg(positional("pack").required())
               .arg(kind().default_is("resource"))
               .arg(instance_option(false)));
}

Command mods_command(Command cmd) {
  auto kind = [] {
    return option("kind")
        .values(
            {{"mod", ""},
             {"resource", ""},
             {"modpack", ""},
             {"shader", "Corvane's own shader packs (Corvane's registry only)"},
             {"datapack", "Data packs (Modrinth): install one into a world with `mods install <pack> --world <name>`"}})
        .default_is("resource");
  };
  auto source = [] {
    return option("source")
        .values({{"modrinth", ""},
                 {"curseforge", "CurseForge support is coming soon"},
                 {"corvane", "Corvane's own registry: mods, modpacks and resource packs made for Corvane, reviewed"}})
        .default_is("modrinth");
  };
  const std::string newer_help = "Only say what is newer";
  return cmd
      .sub(Command("list").about_is("What the browser installed in an instance (the default)").arg(instance_option()))
      .sub(Command("search")
               .about_is("Search for packs Corvane loads, or for what a Java instance runs (made for its Minecraft "
                         "version and loader)")
               .arg(positional("text").multiple())
               .arg(kind())
               .arg(flag("everything").help("Also what was made for other versions or runs only partly, each marked"))
               .arg(source())
               .arg(instance_option()))
      .sub(Command("check")
               .about_is("Say how well a Java mod runs in Corvane: its jar is downloaded (checksum checked), carried "
                         "over and read; the answer is kept")
               .arg(positional("project").required())
               .arg(flag("everything").help("Allow a version made for another Minecraft version (1.21 and later)"))
               .arg(source()))
      .sub(
          Command("install")
              .about_is("Install a pack and what it needs into an instance, by its id or slug (checksums checked); a "
                        "Java mod is ported into corvane-mods and turned on (a Java instance gets the jar made for its "
                        "version and loader in mods/); a modpack is imported as an instance of its own; a data pack "
                        "goes into the world `--world` names")
              .arg(positional("project").required())
              .arg(option("world").help(
                  "Install the project's data pack into this world of the instance (its name or folder)"))
              .arg(instance_option())
              .arg(flag("everything").help("Allow a version made for another Minecraft version"))
              .arg(source()))
      .sub(Command("update")
               .about_is("Update what the browser installed (or one pack)")
               .arg(positional("project"))
               .arg(flag("check").help(newer_help))
               .arg(instance_option()))
      .sub(Command("add-github")
               .about_is("Install a native mod from a GitHub link (docs/modding/src/how-to/native-mods.md, \"Install "
                         "from GitHub\"): https://github.com/OWNER/REPO (its latest release, else its default branch), "
                         ".../releases/tag/TAG, .../tree/REF or .../commit/SHA. Resolved to an exact release file or "
                         "commit, checked like a registry mod. NOT reviewed by the Corvane registry")
               .arg(positional("url").required())
               .arg(option("mod_id").long_is("mod").help("The mod to install when the link holds several"))
               .arg(flag("all").help("Install every mod the link holds"))
               .arg(instance_option())
               .arg(flag("trust_native_code").help(native_trust_help)))
      .sub(Command("update-github")
               .about_is("Look for newer versions of the native mods installed from GitHub (the latest release, or "
                         "the default branch's head for a mod installed from a commit), and install them")
               .arg(positional("id").help("One mod (default: all of them)"))
               .arg(flag("check").help(newer_help))
               .arg(instance_option())
               .arg(flag("trust_native_code").help(native_trust_help)))
      .sub(Command("remove")
               .about_is("Remove a pack the browser installed")
               .arg(positional("project").required())
               .arg(instance_option()))
      .sub(Command("enable")
               .about_is("Turn on a mod the browser installed (corvane-mods.txt; the game's Mods screen has no switch; "
                         "in a Java instance, its file loses `.disabled`)")
               .arg(positional("project").required())
               .arg(instance_option()))
      .sub(Command("disable")
               .about_is("Turn off a mod the browser installed; it stays installed (in a Java instance, as "
                         "`<file>.disabled`)")
               .arg(positional("project").required())
               .arg(instance_option()));
}

std::optional<std::string> parse_clear_target(std::string_view value) {
  for (const char* name :
       {"build-files", "prebuilt-games", "spare-game-builds", "rust-compiler", "other-caches", "all"})
    if (value == name) return std::nullopt;
  return tr("Unknown");
}

bool has_command(std::string_view name) {
  for (std::string_view n : command_names)
    if (n == name) return true;
  return false;
}

Command command_tree(Command root) {
  for (Command c : {completions(), versions(),     install(),       mirror_catalog(), developer_install(),
                    remove(),      import_build(), prepare(),       play(),           server(),
                    storage(),     native_lock(),  native_build(),  notes(),          links(),
                    account(),     settings(),     game_args(),     share_log(),      unshare_log(),
                    logs(),        update(),       desktop_entry(), bug_report(),     data(),
                    instance(),    worlds(),       packs(),         java(),           screenshots(),
                    multiplayer(), modpack(),      mods(),          rust(),           servers(),
                    mcp(),         agent_config(), no_ai(),         benchmark()})
    root.sub(std::move(c));
  return root;
}

Command root_command() {
  Command root("corvane-launcher");
  root.about_is("Installs, prepares and starts Corvane. Without a subcommand, opens the window.");
  root.version = corvane::version;
  root.arg(flag("json").global().help("Print JSON instead of text, where a command has something to report"));
  return command_tree(std::move(root));
}

}  // namespace corvane::cli
