#pragma once

// The instance store: the lock on instances.json, the instance list derived from the game
// home's folders and the stored records, and every change of a record under the lock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/platform/file_lock.hpp"
#include "instances/record.hpp"

namespace corvane::instances {

// In this order; an instance "comes from a pack" when its kind is after Folder.
enum class InstanceKind { Home, Folder, Port, Pack };

inline constexpr std::string_view home_key = "corvane";
inline constexpr std::string_view home_name = "Corvane";
inline constexpr std::string_view port_prefix = "port:";
inline constexpr std::string_view pack_prefix = "pack:";

// One entry of the derived instance list.
struct Instance {
  std::string key;
  std::string name;  // the record's name, else the default name
  InstanceKind kind = InstanceKind::Home;
  std::filesystem::path folder;
  std::filesystem::path game_folder;
  std::optional<Icon> icon;
  Launch launch;
  std::optional<std::string> group;
  std::optional<std::string> version;
  std::optional<JavaGame> java;  // from `java`, never from `java_kept`
  std::uint64_t played_secs = 0;
  std::optional<std::chrono::system_clock::time_point> last_played;
  Channel channel = Channel::nightly;
  // The stored record could not be read: the instance shows with default settings.
  std::optional<std::string> record_error;

  bool from_pack() const { return kind > InstanceKind::Folder; }
};

// A ported pack (id: its folder's name) or a shared pack (id: its record's id) as a
// listing gives it.
struct PackEntry {
  std::string id;
  std::string name;  // display name
  std::filesystem::path folder;
};

// The held store lock; closing it (destruction) releases the lock.
using StoreLock = platform::FileLock;

enum class LockWait { block, no_wait };

// Creates `folder` and its parents ("{path}: {error}"), opens <folder>/instances.lock
// (created when missing, close-on-exec, never truncated) and takes an exclusive lock on the
// whole file: waiting for another holder, or with no_wait refusing at once
// ("instances.json is in use by another Corvane Launcher process."). Other failures:
// "Could not lock {path}: {error}".
std::expected<StoreLock, std::string> lock_store(const std::filesystem::path& folder,
                                                 LockWait wait = LockWait::block);

// The instance folders of <game home>/instances: real directories (no links), valid UTF-8
// names that cannot be taken for another kind of key ("corvane", names with ":"), sorted by
// bytes. None when the folder does not exist; "{path}: {error}" when it cannot be read.
std::expected<std::optional<std::vector<std::string>>, std::string> list_instance_folders(
    const std::filesystem::path& game_home);

// The ordered list: the game home first, then folders, ported packs and shared packs, each
// joined with its stored record, sorted (after the first) by group, then lower-cased name.
std::vector<Instance> assemble_instances(const std::filesystem::path& game_home,
                                         const std::vector<std::string>& folders, const Store& store,
                                         const std::vector<PackEntry>& ports,
                                         const std::vector<PackEntry>& packs);
// A ported pack ("port:{id}") or a shared pack ("pack:{id}") as an entry of the list: its
// folder, the game folder <folder>/home, joined with its stored record.
Instance port_folder_entry(const Store& store, const PackEntry& port);
Instance pack_folder_entry(const Store& store, const PackEntry& pack);
void append_port_entries(const Store& store, const std::vector<PackEntry>& ports, std::vector<Instance>& list);
void append_pack_entries(const Store& store, const std::vector<PackEntry>& packs, std::vector<Instance>& list);
// Sorts all but the first entry (the game home) by group (none first), then lower-cased name.
void sort_instances(std::vector<Instance>& list);

// The lenient list of the two homes: unreadable parts count as empty, records are never
// pruned (a record whose folder is missing keeps its settings for when it comes back).
std::vector<Instance> collect_instance_list(const std::filesystem::path& game_home,
                                            const std::filesystem::path& launcher_home);
// collect_instance_list of data_location's homes. Never fails; a record that cannot be read
// and an unreadable instances.json are reported on standard error.
std::vector<Instance> load_all();
// The same list, or the first error met (records file, instance folders).
std::expected<std::vector<Instance>, std::string> load_all_checked();
// The Store of the launcher home, or "Could not read instance settings: {error}".
std::expected<Store, std::string> read_instance_settings();

// For a move of the data folders: the entries (unsorted) of <folder>/<name> when both are
// plain directories, looked at without following links; none otherwise.
std::optional<std::vector<std::filesystem::path>> plain_subfolder_entries(const std::filesystem::path& folder,
                                                                          std::string_view name);

// Lock, read, change, write of the launcher home's instances.json. `change` gives an error
// to write nothing. For making, deleting and pinning.
using StoreChange = std::function<std::expected<void, std::string>(Store&)>;
std::expected<void, std::string> change_store(const StoreChange& change);
std::expected<void, std::string> change_store_in(const std::filesystem::path& launcher_home,
                                                 const StoreChange& change);

// Adds a finished play to an instance's record (played_secs saturating, last_played now).
std::expected<void, std::string> record_play_time(std::string_view key, std::uint64_t seconds);
std::expected<void, std::string> record_play_time_in(const std::filesystem::path& launcher_home,
                                                     std::string_view key, std::uint64_t seconds,
                                                     std::chrono::system_clock::time_point now);

// A game choice: the Corvane client, or a Minecraft: Java Edition version with a loader.
struct CorvaneClient {};
struct JavaEdition {
  std::string minecraft;
  std::optional<Loader> loader;
};
using GameChoice = std::variant<CorvaneClient, JavaEdition>;
// Switches the record between the two games, keeping the Java settings aside. Never fails.
void apply_game_choice(const GameChoice& choice, Meta& meta);

// How a reference finds its instance. Loose: key, then display name, then the part of a
// key after its ":" (so "x" finds "port:x"). Exact: key or display name only; destructive
// commands (delete, rename) use it so a name never reaches a pack by accident.
enum class Match { loose, exact };

// One change of one record.
using Edit = std::function<void(Meta&)>;

struct EditOptions {
  Match match = Match::loose;
  // Runs after the edit, before the name checks (the settings sheet's version check).
  std::function<std::expected<void, std::string>(const Meta& before, const Meta& after)> check;
  // A second lock taken after the store lock and released before it (the native build's
  // mirror catalogue lock); its error is returned.
  std::function<std::expected<std::shared_ptr<void>, std::string>()> extra_lock;
};

// Lock, read, find the instance, apply the edit to its record, normalise and check the name,
// write, and give the instance as it now is. An error leaves instances.json as it was.
std::expected<Instance, std::string> edit_under_lock(std::string_view reference, const Edit& edit,
                                                     const EditOptions& options = {});
std::expected<Instance, std::string> edit_under_lock_in(const std::filesystem::path& game_home,
                                                        const std::filesystem::path& launcher_home,
                                                        std::string_view reference, const Edit& edit,
                                                        const EditOptions& options = {});

// The edits of the family.
namespace edits {
Edit rename(std::string name);
Edit set_launch(Launch launch);                  // replaces `launch`, untrimmed
Edit set_memory(std::uint32_t memory_mb);        // only when the record has `java`
Edit set_native_profile();                       // `optimized`
Edit set_loader(std::optional<Loader> loader);   // gives empty Java settings first
Edit set_icon(std::optional<Icon> icon);
Edit set_group(std::optional<std::string> group);

struct JavaSettings {
  bool automatic_java = false;
  std::optional<std::filesystem::path> home;
  std::optional<std::uint32_t> memory_mb;
  std::optional<std::string> jvm_args;
  // Some(None) is "default": the window size is removed.
  std::optional<std::optional<WindowSize>> window;
};
Edit set_java(JavaSettings settings);

struct LaunchHooks {
  std::optional<std::string> pre_launch, wrapper, post_exit;  // trimmed; blank unsets
  std::optional<std::map<std::string, std::string>> env;      // replaces the whole map
  std::optional<bool> gamemode, mangohud, dedicated_gpu;
};
Edit set_hooks(LaunchHooks hooks);

struct SettingsSheet {
  std::optional<GameChoice> game;
  std::optional<std::string> name;
  std::optional<std::string> group;
  std::optional<Icon> icon;
  std::optional<Launch> launch;
  struct Java {
    std::string jvm_args;
    std::optional<WindowSize> window;
    std::optional<std::uint32_t> memory_mb;
  };
  std::optional<Java> java;
  struct Version {
    std::optional<std::string> version;
    std::optional<Channel> channel;
  };
  std::optional<Version> version;
};
Edit apply_sheet(SettingsSheet sheet);

// Pins the built tag unless the user changed the pin or channel since the build started.
Edit pin_built_version(const Instance& started, std::string tag);
}  // namespace edits

// Renames by exact key or display name (never a pack through a partial key).
std::expected<Instance, std::string> rename_instance(std::string_view reference, std::string name);

}  // namespace corvane::instances
