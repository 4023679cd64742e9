#include "instances/store.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sys/stat.h>

#include "backend/data_location.hpp"
#include "corvane/base/text.hpp"
#include "i18n/i18n.hpp"
#include "instances/lookup.hpp"
#include "instances/packs.hpp"
#include "instances/unicode_text.hpp"

namespace corvane::instances {

namespace {

namespace fs = std::filesystem;

std::chrono::system_clock::time_point time_of(std::uint64_t seconds) {
  // The clock counts nanoseconds in 64 bits; later stamps are shown as its last moment.
  constexpr std::uint64_t last = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1000000000);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(std::min(seconds, last))));
}

Instance entry(std::string key, std::string name, InstanceKind kind, fs::path folder, fs::path game_folder,
               const Store& store) {
  Instance out;
  out.key = std::move(key);
  out.name = std::move(name);
  out.kind = kind;
  out.folder = std::move(folder);
  out.game_folder = std::move(game_folder);
  auto it = store.instances.find(out.key);
  if (it == store.instances.end()) return out;
  const Meta& meta = it->second;
  if (meta.unreadable) {
    out.record_error = meta.unreadable;
    return out;
  }
  if (meta.name) out.name = *meta.name;
  out.icon = meta.icon;
  out.launch = meta.launch;
  out.group = meta.group;
  out.version = meta.version;
  out.java = meta.java;
  out.played_secs = meta.played_secs;
  if (meta.last_played) out.last_played = time_of(*meta.last_played);
  out.channel = meta.channel.value_or(Channel::nightly);
  return out;
}

struct Listed {
  std::vector<std::string> folders;
  std::vector<PackEntry> ports;
  std::vector<PackEntry> packs;
};

std::expected<Listed, std::string> list_homes(const fs::path& game_home) {
  auto folders = list_instance_folders(game_home);
  if (!folders) return std::unexpected(folders.error());
  return Listed{folders->value_or(std::vector<std::string>{}), ported_pack_entries(game_home),
                shared_pack_entries(game_home)};
}

std::vector<Instance> assemble(const fs::path& game_home, const Listed& listed, const Store& store) {
  return assemble_instances(game_home, listed.folders, store, listed.ports, listed.packs);
}

void normalise(Meta& meta) {
  if (meta.name) meta.name = std::string(unicode_text::trim(*meta.name));
  if (meta.group) {
    auto group = unicode_text::trim(*meta.group);
    if (group.empty())
      meta.group.reset();
    else
      meta.group = std::string(group);
  }
}

std::expected<void, std::string> check_name(const Meta& meta, const Instance& found, const std::vector<Instance>& list) {
  if (!meta.name) return {};
  if (meta.name->empty()) return std::unexpected(std::string("An instance needs a name."));
  if (unicode_text::ascii_equal_ignoring_case(*meta.name, found.name)) return {};
  for (const auto& other : list) {
    if (other.key != found.key && unicode_text::ascii_equal_ignoring_case(*meta.name, other.name))
      return std::unexpected(
          i18n::format("There is already an instance called {name}. Choose another name.", {{"name", *meta.name}}));
  }
  return {};
}

std::string unreadable_text(std::string_view key, const Meta& meta) {
  return fmt::format("The settings of {} in instances.json cannot be read ({}); mend or remove them first.", key,
                     meta.unreadable.value_or(""));
}

}  // namespace

std::expected<StoreLock, std::string> lock_store(const fs::path& folder, LockWait wait) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  const auto path = folder / "instances.lock";
  if (wait == LockWait::block) return platform::FileLock::acquire(path, platform::FileLock::Mode::exclusive);
  auto lock = platform::FileLock::try_acquire(path, platform::FileLock::Mode::exclusive);
  if (lock && !lock->held())
    return std::unexpected(fmt::format("Could not lock {}: another Corvane Launcher process is changing instances.json.",
                                       path.string()));
  return lock;
}

std::expected<std::optional<std::vector<std::string>>, std::string> list_instance_folders(const fs::path& game_home) {
  const auto folder = game_home / "instances";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    struct stat link {};
    if (ec == std::errc::no_such_file_or_directory && ::lstat(folder.c_str(), &link) != 0)
      return std::optional<std::vector<std::string>>();
    return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  }
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
    // The listing's own entry type where the file system gives one; a look otherwise.
    std::error_code kind_error;
    const bool folder = !it->is_symlink(kind_error) && !kind_error && it->is_directory(kind_error);
    if (kind_error) {
      if (kind_error == std::errc::no_such_file_or_directory) continue;  // vanished meanwhile
      return std::unexpected(fmt::format("{}: {}", it->path().string(), kind_error.message()));
    }
    if (!folder) continue;
    std::string name = it->path().filename().string();
    if (!text::valid_utf8(name)) continue;
    // A folder that reads as another kind of key would take that key's record.
    if (name == home_key || name.find(':') != std::string::npos) continue;
    names.push_back(std::move(name));
  }
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  std::sort(names.begin(), names.end());
  return std::optional<std::vector<std::string>>(std::move(names));
}

std::vector<Instance> assemble_instances(const fs::path& game_home, const std::vector<std::string>& folders,
                                         const Store& store, const std::vector<PackEntry>& ports,
                                         const std::vector<PackEntry>& packs) {
  std::vector<Instance> list;
  list.reserve(1 + folders.size() + ports.size() + packs.size());
  list.push_back(entry(std::string(home_key), std::string(home_name), InstanceKind::Home, game_home, game_home, store));
  for (const auto& name : folders) {
    auto folder = game_home / "instances" / name;
    list.push_back(entry(name, name, InstanceKind::Folder, folder, folder, store));
  }
  append_port_entries(store, ports, list);
  append_pack_entries(store, packs, list);
  sort_instances(list);
  return list;
}

Instance port_folder_entry(const Store& store, const PackEntry& port) {
  return entry(fmt::format("{}{}", port_prefix, port.id), port.name, InstanceKind::Port, port.folder,
               port.folder / "home", store);
}

Instance pack_folder_entry(const Store& store, const PackEntry& pack) {
  return entry(fmt::format("{}{}", pack_prefix, pack.id), pack.name, InstanceKind::Pack, pack.folder,
               pack.folder / "home", store);
}

void append_port_entries(const Store& store, const std::vector<PackEntry>& ports, std::vector<Instance>& list) {
  for (const auto& port : ports) list.push_back(port_folder_entry(store, port));
}

void append_pack_entries(const Store& store, const std::vector<PackEntry>& packs, std::vector<Instance>& list) {
  for (const auto& pack : packs) list.push_back(pack_folder_entry(store, pack));
}

void sort_instances(std::vector<Instance>& list) {
  if (list.size() < 2) return;
  struct Key {
    const std::optional<std::string>* group;
    std::string lowered;
  };
  std::vector<std::pair<Key, std::size_t>> keys;
  keys.reserve(list.size() - 1);
  for (std::size_t i = 1; i < list.size(); ++i) keys.push_back({{&list[i].group, unicode_text::lower(list[i].name)}, i});
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    const auto& ga = *a.first.group;
    const auto& gb = *b.first.group;
    if (ga.has_value() != gb.has_value()) return !ga.has_value();
    if (ga && *ga != *gb) return *ga < *gb;
    return a.first.lowered < b.first.lowered;
  });
  std::vector<Instance> sorted;
  sorted.reserve(list.size());
  sorted.push_back(std::move(list[0]));
  for (auto& [key, index] : keys) sorted.push_back(std::move(list[index]));
  list = std::move(sorted);
}

namespace {

std::vector<Instance> collect(const fs::path& game_home, const fs::path& launcher_home, bool report) {
  auto store = read_instances_json(launcher_home);
  if (!store && report) std::fprintf(stderr, "Corvane: instance settings are not read: %s\n", store.error().c_str());
  auto folders = list_instance_folders(game_home);
  Listed listed{folders ? folders->value_or(std::vector<std::string>{}) : std::vector<std::string>{},
                ported_pack_entries(game_home), shared_pack_entries(game_home)};
  auto list = assemble(game_home, listed, store ? *store : Store{});
  if (report)
    for (const auto& instance : list)
      if (instance.record_error)
        std::fprintf(stderr, "Corvane: %s shows with default settings: its record in instances.json cannot be read: %s\n",
                     instance.key.c_str(), instance.record_error->c_str());
  return list;
}

}  // namespace

std::vector<Instance> collect_instance_list(const fs::path& game_home, const fs::path& launcher_home) {
  return collect(game_home, launcher_home, false);
}

std::vector<Instance> load_all() { return collect(data_location::game_home(), data_location::launcher_home(), true); }

std::expected<Store, std::string> read_instance_settings() {
  auto store = read_instances_json(data_location::launcher_home());
  if (!store) return std::unexpected(i18n::format("Could not read instance settings: {error}", {{"error", store.error()}}));
  return store;
}

std::expected<std::vector<Instance>, std::string> load_all_checked() {
  auto store = read_instance_settings();
  if (!store) return std::unexpected(store.error());
  const auto game_home = data_location::game_home();
  auto listed = list_homes(game_home);
  if (!listed) return std::unexpected(listed.error());
  return assemble(game_home, *listed, *store);
}

std::optional<std::vector<fs::path>> plain_subfolder_entries(const fs::path& folder, std::string_view name) {
  const auto sub = folder / name;
  for (const auto& path : {folder, sub}) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::directory || ec) return std::nullopt;
  }
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(sub, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path());
  if (ec) return std::nullopt;
  return entries;
}

std::expected<void, std::string> change_store_in(const fs::path& launcher_home, const StoreChange& change) {
  auto lock = lock_store(launcher_home);
  if (!lock) return std::unexpected(lock.error());
  auto store = read_instances_json(launcher_home);
  if (!store) return std::unexpected(store.error());
  if (auto changed = change(*store); !changed) return changed;
  return write_instances_json(launcher_home, *store);
}

std::expected<void, std::string> change_store(const StoreChange& change) {
  return change_store_in(data_location::launcher_home(), change);
}

std::expected<void, std::string> record_play_time_in(const fs::path& launcher_home, std::string_view key,
                                                     std::uint64_t seconds, std::chrono::system_clock::time_point now) {
  return change_store_in(launcher_home, [&](Store& store) -> std::expected<void, std::string> {
    Meta& meta = store.instances[std::string(key)];
    if (meta.unreadable) return std::unexpected(unreadable_text(key, meta));
    meta.played_secs = seconds > std::numeric_limits<std::uint64_t>::max() - meta.played_secs
                           ? std::numeric_limits<std::uint64_t>::max()
                           : meta.played_secs + seconds;
    auto since = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (since >= 0)
      meta.last_played = static_cast<std::uint64_t>(since);
    else
      meta.last_played.reset();
    return {};
  });
}

std::expected<void, std::string> record_play_time(std::string_view key, std::uint64_t seconds) {
  return record_play_time_in(data_location::launcher_home(), key, seconds, std::chrono::system_clock::now());
}

void apply_game_choice(const GameChoice& choice, Meta& meta) {
  if (std::holds_alternative<CorvaneClient>(choice)) {
    if (meta.java) {
      meta.java_kept = std::move(meta.java);
      meta.java.reset();
    }
    return;
  }
  const auto& java_choice = std::get<JavaEdition>(choice);
  JavaGame java;
  if (meta.java) {
    java = std::move(*meta.java);
  } else if (meta.java_kept) {
    java = std::move(*meta.java_kept);
    meta.java_kept.reset();
  }
  java.minecraft = java_choice.minecraft;
  java.loader = java_choice.loader;
  meta.java = std::move(java);
}

std::expected<Instance, std::string> edit_under_lock_in(const fs::path& game_home, const fs::path& launcher_home,
                                                        std::string_view reference, const Edit& edit,
                                                        const EditOptions& options) {
  auto lock = lock_store(launcher_home);
  if (!lock) return std::unexpected(lock.error());
  // Declared after the store lock, so it is released first.
  std::shared_ptr<void> extra;
  if (options.extra_lock) {
    auto taken = options.extra_lock();
    if (!taken) return std::unexpected(taken.error());
    extra = std::move(*taken);
  }
  auto store = read_instances_json(launcher_home);
  if (!store) return std::unexpected(store.error());
  auto listed = list_homes(game_home);
  if (!listed) return std::unexpected(listed.error());
  auto list = assemble(game_home, *listed, *store);
  auto found = find_in(list, reference, options.match);
  if (!found) return std::unexpected(found.error());

  Meta& meta = store->instances[found->key];
  if (meta.unreadable) return std::unexpected(unreadable_text(found->key, meta));
  const Meta before = meta;
  edit(meta);
  if (options.check) {
    if (auto checked = options.check(before, meta); !checked) return std::unexpected(checked.error());
  }
  normalise(meta);
  if (auto named = check_name(meta, *found, list); !named) return std::unexpected(named.error());
  if (auto written = write_instances_json(launcher_home, *store); !written) return std::unexpected(written.error());

  auto after = assemble(game_home, *listed, *store);
  for (auto& instance : after)
    if (instance.key == found->key) return std::move(instance);
  return std::unexpected(found->key);  // not reached: the key was in the list a moment ago
}

std::expected<Instance, std::string> edit_under_lock(std::string_view reference, const Edit& edit,
                                                     const EditOptions& options) {
  return edit_under_lock_in(data_location::game_home(), data_location::launcher_home(), reference, edit, options);
}

std::expected<Instance, std::string> rename_instance(std::string_view reference, std::string name) {
  return edit_under_lock(reference, edits::rename(std::move(name)), {.match = Match::exact});
}

namespace edits {

namespace {
JavaGame& ensure_java(Meta& meta) {
  if (!meta.java) meta.java = JavaGame{};
  return *meta.java;
}
}  // namespace

Edit rename(std::string name) {
  return [name = std::move(name)](Meta& meta) { meta.name = name; };
}

Edit set_launch(Launch launch) {
  return [launch = std::move(launch)](Meta& meta) {
    // Members this launcher does not know stay with the record.
    auto extra = std::move(meta.launch.extra);
    meta.launch = launch;
    if (meta.launch.extra.empty()) meta.launch.extra = std::move(extra);
  };
}

Edit set_memory(std::uint32_t memory_mb) {
  return [memory_mb](Meta& meta) {
    if (meta.java) meta.java->memory_mb = memory_mb;
  };
}

Edit set_native_profile() {
  return [](Meta& meta) { meta.native_profile = Profile::optimized; };
}

Edit set_loader(std::optional<Loader> loader) {
  return [loader = std::move(loader)](Meta& meta) { ensure_java(meta).loader = loader; };
}

Edit set_icon(std::optional<Icon> icon) {
  return [icon = std::move(icon)](Meta& meta) { meta.icon = icon; };
}

Edit set_group(std::optional<std::string> group) {
  return [group = std::move(group)](Meta& meta) { meta.group = group; };
}

Edit set_java(JavaSettings settings) {
  return [settings = std::move(settings)](Meta& meta) {
    JavaGame& java = ensure_java(meta);
    if (settings.automatic_java) java.home.reset();
    if (settings.home) java.home = settings.home;
    if (settings.memory_mb) java.memory_mb = settings.memory_mb;
    if (settings.jvm_args) java.jvm_args = std::string(unicode_text::trim(*settings.jvm_args));
    if (settings.window) java.window = *settings.window;
  };
}

Edit set_hooks(LaunchHooks hooks) {
  return [hooks = std::move(hooks)](Meta& meta) {
    auto command = [](const std::optional<std::string>& given, std::string& hook) {
      if (given) hook = std::string(unicode_text::trim(*given));
    };
    command(hooks.pre_launch, meta.launch.pre_launch);
    command(hooks.wrapper, meta.launch.wrapper);
    command(hooks.post_exit, meta.launch.post_exit);
    if (hooks.env) meta.launch.env = *hooks.env;
    if (hooks.gamemode) meta.launch.gamemode = *hooks.gamemode;
    if (hooks.mangohud) meta.launch.mangohud = *hooks.mangohud;
    if (hooks.dedicated_gpu) meta.launch.dedicated_gpu = *hooks.dedicated_gpu;
  };
}

Edit apply_sheet(SettingsSheet sheet) {
  Edit launch_edit = sheet.launch ? set_launch(*sheet.launch) : Edit();
  return [sheet = std::move(sheet), launch_edit = std::move(launch_edit)](Meta& meta) {
    if (sheet.game) apply_game_choice(*sheet.game, meta);
    meta.name = sheet.name;
    meta.group = sheet.group;
    meta.icon = sheet.icon;
    if (launch_edit) launch_edit(meta);
    if (meta.java && sheet.java) {
      meta.java->jvm_args = sheet.java->jvm_args;
      meta.java->window = sheet.java->window;
      if (sheet.java->memory_mb) meta.java->memory_mb = sheet.java->memory_mb;
    }
    if (sheet.version) {
      meta.version = sheet.version->version;
      meta.channel = sheet.version->channel;
    }
  };
}

Edit pin_built_version(const Instance& started, std::string tag) {
  return [version = started.version, channel = started.channel, tag = std::move(tag)](Meta& meta) {
    if (meta.version == version && meta.channel.value_or(Channel::nightly) == channel) meta.version = tag;
  };
}

}  // namespace edits

}  // namespace corvane::instances
