#include "instances/make.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "backend/data_location.hpp"
#include "backend/folder_copy.hpp"
#include "backend/settings_file.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "corvane/platform/process.hpp"
#include "corvane/platform/trash.hpp"
#include "i18n/i18n.hpp"
#include "instances/lookup.hpp"
#include "instances/packs.hpp"
#include "instances/storage_hooks.hpp"
#include "instances/versions.hpp"
#include "run_leases/client_data.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::instances {

namespace fs = std::filesystem;

namespace {

// Top-level entries of a game folder that belong to the launcher or to this one folder.
constexpr std::array<std::string_view, 10> never_copied{
    "logs",          "ports",         "sessions",       "instances",      "mod-browser",
    "corvane-packs", "crash-reports", ".corvane-cache", "server-terrain", id_marker_name};

// Staging folders live inside `instances` under names the folder listing never takes for an
// instance (they hold a ":"); the process id lets a later make sweep what a killed one left.
constexpr std::string_view staging_prefix = ".corvane-new:";

std::string errno_text(int err) { return std::generic_category().message(err); }

std::string random_suffix() {
  static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 8> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::string out;
  for (unsigned char b : bytes) out += alphabet[b % alphabet.size()];
  return out;
}

void sweep_stale_staging(const fs::path& instances_folder) {
  std::error_code ec;
  for (fs::directory_iterator it(instances_folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(staging_prefix)) continue;
    std::string_view rest = std::string_view(name).substr(staging_prefix.size());
    auto pid = text::parse_u64(rest.substr(0, rest.find('-')));
    if (pid && !platform::process_running(*pid)) (void)platform::remove_tree(it->path());
  }
}

bool name_taken(const std::vector<Instance>& list, std::string_view name) {
  const std::string lowered = text::ascii_lower(name);
  return std::ranges::any_of(list, [&](const Instance& i) { return text::ascii_lower(i.name) == lowered; });
}

std::expected<void, std::string> refuse_copy_of_pack(const std::optional<Instance>& copy_of) {
  if (copy_of && copy_of->from_pack()) {
    return std::unexpected(
        fmt::format("{} plays its pack's mods: import the pack again for a second copy.", copy_of->name));
  }
  return {};
}

std::expected<void, std::string> fill_new_folder(const fs::path& game_home, const fs::path& folder,
                                                 const MakeRequest& request) {
  if (request.copy_of) return copy_instance_folder(request.copy_of->game_folder, folder);
  std::error_code ec;
  fs::create_directory(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  if (request.minecraft) return {};
  for (const char* name : {"options.txt", "corvane-player.txt"}) {
    if (!fs::exists(game_home / name, ec)) continue;
    if (auto copied = backend::copy_file(game_home / name, folder / name, false); !copied) return copied;
  }
  return {};
}

Meta new_record(const std::string& display_name, const std::string& key, const MakeRequest& request) {
  Meta record;
  if (display_name != key) record.name = display_name;
  if (request.copy_of) {
    record.icon = request.copy_of->icon;
    record.group = request.copy_of->group;
    record.java = request.copy_of->java;
  }
  if (request.minecraft) {
    record.java = JavaGame{};
    record.java->minecraft = *request.minecraft;
  }
  return record;
}

std::optional<Instance> with_key(const std::vector<Instance>& list, std::string_view key) {
  auto found = std::ranges::find_if(list, [&](const Instance& i) { return i.key == key; });
  if (found == list.end()) return std::nullopt;
  return *found;
}

}  // namespace

std::expected<StoreView, std::string> read_store_view(const fs::path& game_home, const fs::path& launcher_home) {
  StoreView view;
  auto store = read_instances_json(launcher_home);
  if (!store) return std::unexpected(store.error());
  view.store = std::move(*store);
  auto folders = list_instance_folders(game_home);
  if (!folders) return std::unexpected(folders.error());
  if (*folders) view.folders = std::move(**folders);
  view.list = assemble_instances(game_home, view.folders, view.store, ported_pack_entries(game_home),
                                 shared_pack_entries(game_home));
  return view;
}

std::string duplicate_name_message(std::string_view name) {
  return i18n::format("There is already an instance called {name}. Choose another name.",
                      {{"name", std::string(name)}});
}

std::string duplicate_name_hint(std::string_view name) { return duplicate_name_message(name) + " (`--as NAME`)"; }

std::string folder_name_of(std::string_view display_name) {
  std::string out;
  std::string piece;
  auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out += '-';
    out += piece;
    piece.clear();
  };
  for (char c : display_name) {
    bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letter_or_digit) {
      piece += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      flush();
    }
  }
  flush();
  return out.empty() ? "pack" : out;
}

std::string free_folder_name(std::uint32_t& counter, const fs::path& game_home, std::string_view folder_name) {
  for (;; ++counter) {
    std::string candidate = counter <= 1 ? std::string(folder_name) : fmt::format("{}-{}", folder_name, counter);
    std::error_code ec;
    if (candidate != home_key && !fs::exists(fs::symlink_status(game_home / "instances" / candidate, ec))) {
      ++counter;
      return candidate;
    }
  }
}

std::expected<void, std::string> copy_instance_folder(const fs::path& source, const fs::path& target) {
  auto failure = [](const fs::path& path, const std::error_code& ec) {
    return std::unexpected(fmt::format("{}: {}", path.string(), ec.message()));
  };
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return failure(target, ec);
  fs::directory_iterator it(source, ec);
  if (ec) return failure(source, ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path entry = it->path();
    const std::string name = entry.filename().string();
    if (std::ranges::find(never_copied, name) != never_copied.end()) continue;
    auto status = it->symlink_status(ec);
    if (ec) return failure(entry, ec);
    const fs::path to = target / entry.filename();
    if (fs::is_symlink(status)) {
      // A link is copied as a link: following it would pull in whatever it points at.
      fs::copy_symlink(entry, to, ec);
      if (ec) return failure(entry, ec);
    } else if (fs::is_directory(status)) {
      if (auto copied = backend::copy_folder_tree(entry, to); !copied) return copied;
    } else if (fs::is_regular_file(status)) {
      if (auto copied = backend::copy_file(entry, to, false); !copied) return copied;
    }
    // Sockets, pipes and devices hold nothing to copy.
  }
  if (ec) return failure(source, ec);
  return {};
}

std::expected<void, std::string> apply_version_choice(Meta& record, const VersionChoice& choice) {
  if (auto present = check_version_present(choice.tag, choice.current); !present) return present;
  record.version = choice.tag;
  record.channel = choice.channel;
  return {};
}

std::expected<Instance, std::string> make_instance_in(const fs::path& game_home, const fs::path& launcher_home,
                                                      const MakeRequest& request) {
  const std::string name(text::trim(request.name));
  if (name.empty()) return std::unexpected(std::string(i18n::translate("An instance needs a name.")));

  // Early answers without the lock; the same checks run again under it.
  auto before = read_store_view(game_home, launcher_home);
  if (!before) return std::unexpected(before.error());
  if (name_taken(before->list, name)) return std::unexpected(duplicate_name_message(name));
  if (auto refused = refuse_copy_of_pack(request.copy_of); !refused) return std::unexpected(refused.error());
  Meta probe;
  if (request.version) {
    if (auto applied = apply_version_choice(probe, *request.version); !applied) {
      return std::unexpected(applied.error());
    }
  }

  const std::string base = folder_name_of(name);
  const fs::path instances_folder = game_home / "instances";
  std::uint32_t preview_counter = 1;
  const fs::path shown = instances_folder / free_folder_name(preview_counter, game_home, base);
  auto could_not_make = [&](std::string_view error) {
    return std::unexpected(fmt::format("Could not make {}: {}", shown.string(), error));
  };

  std::error_code ec;
  fs::create_directories(instances_folder, ec);
  if (ec) return could_not_make(ec.message());
  sweep_stale_staging(instances_folder);
  const fs::path staging =
      instances_folder / fmt::format("{}{}-{}", staging_prefix, platform::current_process_id(), random_suffix());
  if (auto filled = fill_new_folder(game_home, staging, request); !filled) {
    (void)platform::remove_tree(staging);
    return could_not_make(filled.error());
  }

  auto lock = lock_store(launcher_home);
  if (!lock) {
    (void)platform::remove_tree(staging);
    return std::unexpected(lock.error());
  }
  auto loaded = read_store_view(game_home, launcher_home);
  if (!loaded || name_taken(loaded->list, name)) {
    (void)platform::remove_tree(staging);
    if (!loaded) return std::unexpected(loaded.error());
    return std::unexpected(duplicate_name_message(name));
  }

  // A key whose record holds settings belongs to a folder that is away for the moment
  // (renamed, unmounted): the settings wait for it, so a new instance never takes that key.
  std::uint32_t counter = 1;
  std::string key;
  fs::path folder;
  for (;;) {
    key = free_folder_name(counter, game_home, base);
    if (auto stored = loaded->store.instances.find(key);
        stored != loaded->store.instances.end() && stored->second != Meta{}) {
      continue;
    }
    folder = instances_folder / key;
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0) break;
    int err = errno;
    if (err == EEXIST || err == ENOTEMPTY) continue;
    (void)platform::remove_tree(staging);
    return std::unexpected(fmt::format("Could not make {}: {}", folder.string(), errno_text(err)));
  }
  (void)files::sync_folder(instances_folder);
  // The folder stays when the check refuses: it shows as an instance without settings.
  if (auto checked = run_leases::client_data_folders(folder); !checked) {
    return std::unexpected(storage_side().error_text(checked.error()));
  }

  Meta record = new_record(name, key, request);
  if (request.version) {
    record.version = request.version->tag;
    record.channel = request.version->channel;
  }
  loaded->store.instances[key] = std::move(record);
  if (auto written = write_instances_json(launcher_home, loaded->store); !written) {
    return std::unexpected(written.error());
  }
  auto after = read_store_view(game_home, launcher_home);
  if (!after) return std::unexpected(after.error());
  if (auto made = with_key(after->list, key)) return *made;
  return std::unexpected(no_longer_available(key));
}

std::expected<Instance, std::string> make_instance(const fs::path& game_home, const fs::path& launcher_home,
                                                   std::string_view name, const std::optional<Instance>& copy_of,
                                                   const std::optional<std::string>& minecraft) {
  return make_instance_in(game_home, launcher_home, {std::string(name), copy_of, minecraft, std::nullopt});
}

std::expected<Instance, std::string> add_instance(std::string_view name, const std::optional<std::string>& minecraft) {
  return make_instance(data_location::game_home(), data_location::launcher_home(), name, std::nullopt, minecraft);
}

std::expected<Instance, std::string> copy_instance(std::string_view name, const std::optional<std::string>& copy_of) {
  std::optional<Instance> source;
  if (copy_of) {
    auto found = find_in(load_all(), *copy_of);
    if (!found) return std::unexpected(found.error());
    source = std::move(*found);
  }
  return make_instance(data_location::game_home(), data_location::launcher_home(), name, source, std::nullopt);
}

std::expected<Instance, std::string> make_instance_from_form(std::string_view name,
                                                             const std::optional<std::string>& copy_of,
                                                             const VersionChoice& version) {
  std::optional<Instance> source;
  if (copy_of) {
    auto found = find_in(load_all(), *copy_of);
    if (!found) return std::unexpected(found.error());
    source = std::move(*found);
  }
  return make_instance_in(data_location::game_home(), data_location::launcher_home(),
                          {std::string(name), source, std::nullopt, version});
}

std::expected<Deleted, std::string> delete_instance_in(const fs::path& game_home, const fs::path& launcher_home,
                                                       std::string_view name) {
  std::optional<Instance> deleted;
  {
    auto lock = lock_store(launcher_home);
    if (!lock) return std::unexpected(lock.error());
    auto loaded = read_store_view(game_home, launcher_home);
    if (!loaded) return std::unexpected(loaded.error());
    auto found = find_in(loaded->list, name, Match::exact);
    if (!found) return std::unexpected(found.error());
    if (found->kind == InstanceKind::Home) {
      return std::unexpected(fmt::format("{} is the game's own folder: it can't be deleted.", found->name));
    }

    // A running game holds a shared run lease on its folder; the exclusive one is refused
    // then, and while it is held no game can start there.
    std::optional<run_leases::FileLock> lease;
    if (auto root = run_leases::open_root(launcher_home)) {
      if (auto handle = platform::open_folder(found->folder)) {
        auto held = run_leases::lock_lease(*root, handle->get(), true);
        if (held) {
          lease = std::move(*held);
        } else if (held.error().kind == run_leases::LeaseError::Kind::busy) {
          return std::unexpected(i18n::format("{name} is in use by a running game. Close the game, then delete it.",
                                              {{"name", found->name}}));
        }
      }
    }
    if (auto trashed = platform::move_to_trash(found->folder); !trashed) {
      return std::unexpected(fmt::format("{} could not go to the Trash: {}", found->name, trashed.error()));
    }
    if (loaded->store.instances.erase(found->key) > 0) {
      if (auto written = write_instances_json(launcher_home, loaded->store); !written) {
        return std::unexpected(written.error());
      }
    }
    deleted = std::move(*found);
  }

  Deleted result{std::move(*deleted), {}};
  Settings settings = settings_file::load();
  if (settings.instance == result.instance.key) {
    settings.instance.reset();
    result.selection_saved = settings_file::save(settings);
  }
  storage_side().start_cleanup();
  return result;
}

std::expected<Deleted, std::string> delete_instance(std::string_view name) {
  return delete_instance_in(data_location::game_home(), data_location::launcher_home(), name);
}

std::expected<Instance, std::string> delete_and_report(std::string_view name) {
  auto deleted = delete_instance(name);
  if (!deleted) return std::unexpected(deleted.error());
  if (!deleted->selection_saved) return std::unexpected(deleted->selection_saved.error());
  return std::move(deleted->instance);
}

}  // namespace corvane::instances
