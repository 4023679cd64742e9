#include "instances/versions.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "backend/data_location.hpp"
#include "backend/release_selection.hpp"
#include "backend/release_tags.hpp"
#include "backend/versions.hpp"
#include "corvane/base/text.hpp"
#include "i18n/i18n.hpp"
#include "instances/before_play.hpp"
#include "instances/lookup.hpp"
#include "instances/make.hpp"
#include "instances/packs.hpp"
#include "releases/prepared.hpp"

namespace corvane::instances {

namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<std::string>& tags, std::string_view tag) {
  return std::ranges::find(tags, tag) != tags.end();
}

std::string nothing_installed_text() {
  return fmt::format("{} {}", i18n::translate("No version is installed yet."),
                     i18n::translate("Run `corvane-launcher install latest` to get one."));
}

std::optional<Instance> with_key(const std::vector<Instance>& list, std::string_view key) {
  auto found = std::ranges::find_if(list, [&](const Instance& i) { return i.key == key; });
  if (found == list.end()) return std::nullopt;
  return *found;
}

// The newest by the release-tag order; of equal ones the first listed.
std::optional<std::string> newest_tag(const std::vector<std::string>& tags) {
  std::optional<std::string> best;
  for (const auto& tag : tags) {
    if (!best || backend::compare_release_tags(tag, *best) > 0) best = tag;
  }
  return best;
}

std::optional<std::string> newest_nightly(const std::vector<std::string>& tags) {
  std::optional<std::string> best;
  for (const auto& tag : tags) {
    if (backend::nightly_date(tag) && (!best || backend::compare_release_tags(tag, *best) > 0)) best = tag;
  }
  return best;
}

std::expected<void, std::string> editable(const std::string& key, const Meta& record) {
  if (record.unreadable) return std::unexpected(fmt::format("{}: {}", key, *record.unreadable));
  return {};
}

}  // namespace

std::optional<std::string> channel_pick(Channel channel, const std::vector<std::string>& installed,
                                        const std::optional<std::string>& selected) {
  return release_selection::pick_installed_build(channel != Channel::stable, installed, selected);
}

std::expected<std::string, std::string> choose_installed_version(const std::optional<std::string>& tag,
                                                                 const std::vector<std::string>& installed,
                                                                 const std::optional<std::string>& selected) {
  if (tag) {
    if (contains(installed, *tag)) return *tag;
    return std::unexpected(fmt::format("{} is not installed.", *tag));
  }
  if (auto pick = channel_pick(Channel::nightly, installed, selected)) return *pick;
  return std::unexpected(nothing_installed_text());
}

std::expected<std::string, std::string> installed_version_for_in(const Instance& instance,
                                                                 const std::optional<std::string>& tag,
                                                                 const std::vector<std::string>& installed,
                                                                 const std::optional<std::string>& selected) {
  if (instance.java) return std::unexpected(java_instance_message(instance));
  if (tag) return choose_installed_version(tag, installed, selected);
  if (instance.version) {
    if (contains(installed, *instance.version)) return *instance.version;
    return std::unexpected(i18n::format(
        "{instance} plays {version}, which is not installed: install it, or corvane-launcher instance version "
        "\"{instance}\" latest",
        {{"instance", instance.name}, {"version", *instance.version}}));
  }
  if (auto pick = channel_pick(instance.channel, installed, selected)) return *pick;
  return std::unexpected(nothing_installed_text());
}

std::expected<std::string, std::string> installed_version_for(const Instance& instance,
                                                              const std::optional<std::string>& tag) {
  if (instance.java) return std::unexpected(java_instance_message(instance));
  auto installed = backend::installed_versions();
  std::optional<std::string> selected;
  if (!tag && !instance.version) selected = settings_file::load().selected;
  return installed_version_for_in(instance, tag, installed, selected);
}

std::optional<std::string> effective_version(const Instance& instance, const std::vector<std::string>& installed,
                                             const std::optional<std::string>& selected) {
  if (instance.java) return std::nullopt;
  if (instance.version) return contains(installed, *instance.version) ? instance.version : std::nullopt;
  return channel_pick(instance.channel, installed, selected);
}

std::optional<std::string> pinned_version_missing(const Instance& instance, const std::vector<std::string>& installed) {
  if (instance.java || !instance.version || contains(installed, *instance.version)) return std::nullopt;
  return instance.version;
}

std::expected<void, std::string> check_version_present(const std::optional<std::string>& tag,
                                                       const std::optional<std::string>& current) {
  if (!tag || tag == current) return {};
  auto installed = backend::scan_installed_versions(data_location::launcher_home() / "versions");
  if (!installed) return std::unexpected(installed.error());
  if (!contains(*installed, *tag)) return std::unexpected(releases::version_gone_message(*tag));
  return {};
}

std::expected<bool, std::string> set_version_in(const fs::path& game_home, const fs::path& launcher_home,
                                                const std::optional<std::string>& key,
                                                const std::optional<InstanceId>& identity, const std::string& tag) {
  auto lock = lock_store(launcher_home);
  if (!lock) return std::unexpected(lock.error());
  auto settings = settings_file::load_checked();
  if (!settings) return std::unexpected(settings.error());
  auto view = read_store_view(game_home, launcher_home);
  if (!view) return std::unexpected(view.error());

  std::optional<Instance> found;
  if (key) {
    found = with_key(view->list, *key);
    if (!found) return false;
  } else {
    found = find_selected_in(view->list, *settings);
  }
  if (found->java) return true;
  if (identity && found->kind != InstanceKind::Home) {
    const fs::path marker = found->folder / id_marker_name;
    auto held = read_id_marker(marker);
    if (!held) return std::unexpected(fmt::format("{}: {}", marker.string(), held.error().text));
    // Another instance of the same name may have taken the folder since the work began.
    if (!*held || **held != *identity) return false;
  }
  auto installed = backend::scan_installed_versions(launcher_home / "versions");
  if (!installed) return std::unexpected(installed.error());
  if (!contains(*installed, tag)) return std::unexpected(releases::version_gone_message(tag));

  std::optional<std::string> pin;
  if (channel_pick(found->channel, *installed, settings->selected) != tag) pin = tag;
  auto stored = view->store.instances.find(found->key);
  if (stored != view->store.instances.end()) {
    if (auto ok = editable(found->key, stored->second); !ok) return std::unexpected(ok.error());
    if (stored->second.version == pin) return true;
  } else if (!pin) {
    return true;
  }
  view->store.instances[found->key].version = pin;
  if (auto written = write_instances_json(launcher_home, view->store); !written) {
    return std::unexpected(written.error());
  }
  return true;
}

std::expected<bool, std::string> set_version(const std::optional<std::string>& key,
                                             const std::optional<InstanceId>& identity, const std::string& tag) {
  return set_version_in(data_location::game_home(), data_location::launcher_home(), key, identity, tag);
}

std::expected<void, std::string> set_version_of(const std::string& key, const std::string& tag) {
  auto found = set_version(key, std::nullopt, tag);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(no_longer_available(key));
  return {};
}

std::expected<void, std::string> set_selected_version(const std::string& tag) {
  auto found = set_version(std::nullopt, std::nullopt, tag);
  if (!found) return std::unexpected(found.error());
  return {};
}

std::expected<bool, std::string> set_version_if_same(const IdentityRef& instance, const std::string& tag) {
  return set_version(instance.key, instance.id, tag);
}

std::expected<Instance, std::string> set_version_by_name_in(const fs::path& game_home, const fs::path& launcher_home,
                                                            std::string_view name,
                                                            const std::optional<std::string>& tag) {
  auto lock = lock_store(launcher_home);
  if (!lock) return std::unexpected(lock.error());
  auto view = read_store_view(game_home, launcher_home);
  if (!view) return std::unexpected(view.error());
  auto found = find_in(view->list, name);
  if (!found) return std::unexpected(found.error());
  Meta& record = view->store.instances[found->key];
  if (auto ok = editable(found->key, record); !ok) return std::unexpected(ok.error());
  if (tag) {
    auto installed = backend::scan_installed_versions(launcher_home / "versions");
    if (!installed) return std::unexpected(installed.error());
    auto chosen = choose_installed_version(tag, *installed, std::nullopt);
    if (!chosen) return std::unexpected(chosen.error());
    record.version = *chosen;
  } else {
    record.version.reset();
  }
  if (record.name) record.name = std::string(text::trim(*record.name));
  if (record.group) {
    record.group = std::string(text::trim(*record.group));
    if (record.group->empty()) record.group.reset();
  }
  if (record.name) {
    if (record.name->empty()) return std::unexpected(std::string(i18n::translate("An instance needs a name.")));
    if (text::ascii_lower(*record.name) != text::ascii_lower(found->name)) {
      for (const auto& other : view->list) {
        if (other.key != found->key && text::ascii_lower(other.name) == text::ascii_lower(*record.name)) {
          return std::unexpected(duplicate_name_message(*record.name));
        }
      }
    }
  }
  if (auto written = write_instances_json(launcher_home, view->store); !written) {
    return std::unexpected(written.error());
  }
  auto list = assemble_instances(game_home, view->folders, view->store, ported_pack_entries(game_home),
                                 shared_pack_entries(game_home));
  if (auto updated = with_key(list, found->key)) return *updated;
  return std::unexpected(no_longer_available(found->key));
}

std::expected<Instance, std::string> set_version_by_name(std::string_view name, const std::optional<std::string>& tag) {
  return set_version_by_name_in(data_location::game_home(), data_location::launcher_home(), name, tag);
}

std::vector<BuildUse> uses_of(const std::vector<Instance>& list, const std::vector<std::string>& installed,
                              const Settings& settings) {
  std::vector<BuildUse> uses;
  for (const auto& instance : list) {
    if (instance.java) continue;
    if (instance.version) {
      uses.emplace_back(*instance.version, instance.name);
    } else if (auto pick = channel_pick(instance.channel, installed, settings.selected)) {
      uses.emplace_back(*pick, instance.name);
    }
  }
  if (!settings.instance_versions_migrated && settings.selected) {
    uses.emplace_back(*settings.selected, std::string(i18n::translate("Corvane")));
  }
  return uses;
}

std::expected<std::vector<BuildUse>, std::string> versions_in_use(const std::vector<std::string>& installed,
                                                                  const Settings& settings) {
  auto store = read_instances_json(data_location::launcher_home());
  if (!store) return std::unexpected(store.error());
  auto list = all_instances(data_location::game_home(), *store);
  if (!list) return std::unexpected(list.error());
  return uses_of(*list, installed, settings);
}

std::expected<std::optional<std::string>, std::string> version_user(const std::vector<std::string>& installed,
                                                                    std::string_view tag) {
  auto settings = settings_file::load_checked();
  if (!settings) return std::unexpected(settings.error());
  auto uses = versions_in_use(installed, *settings);
  if (!uses) return std::unexpected(uses.error());
  for (const auto& [used, label] : *uses) {
    if (used == tag) return label;
  }
  return std::nullopt;
}

std::expected<std::vector<Instance>, std::string> all_instances(const fs::path& game_home, const Store& store) {
  auto folders = list_instance_folders(game_home);
  if (!folders) return std::unexpected(folders.error());
  return assemble_instances(game_home, folders->value_or(std::vector<std::string>{}), store,
                            ported_pack_entries(game_home), shared_pack_entries(game_home));
}

std::optional<std::string> stable_pick(const std::vector<std::string>& installed,
                                       const std::optional<std::string>& selected) {
  if (auto release = backend::newest_plain_release(installed)) return release;
  bool old_release = selected && backend::is_plain_release(*selected) &&
                     backend::compare_release_tags(*selected, backend::plain_release_floor) <= 0;
  if (!selected || old_release) return newest_nightly(installed);
  return selected;
}

std::expected<void, std::string> pin_instance_versions(const fs::path& game_home, const fs::path& launcher_home,
                                                       const std::vector<std::string>& installed, Settings& settings) {
  if (settings.instance_versions_migrated) return {};
  // What every instance played until now: the selection when it is installed, else the
  // newest build there is (not whichever the folder listing happens to give first).
  std::optional<std::string> old_choice;
  if (!installed.empty()) {
    old_choice =
        settings.selected && contains(installed, *settings.selected) ? settings.selected : newest_tag(installed);
  }
  auto latest = release_selection::pick_installed_build(true, installed, std::nullopt);

  auto store = read_instances_json(launcher_home);
  if (!store) return std::unexpected(store.error());
  auto list = all_instances(game_home, *store);
  if (!list) return std::unexpected(list.error());

  bool changed = false;
  for (const auto& instance : *list) {
    if (instance.version || instance.java) continue;
    bool nightly = instance.channel != Channel::stable;
    std::optional<std::string> before = old_choice;
    if (!nightly) {
      if (auto stable = stable_pick(installed, old_choice)) before = stable;
    }
    auto now = release_selection::pick_installed_build(nightly, installed, latest);
    if (before == now || !before) continue;
    auto stored = store->instances.find(instance.key);
    // A record that could not be read is written back as it was; it keeps what it has.
    if (stored != store->instances.end() && stored->second.unreadable) continue;
    store->instances[instance.key].version = before;
    changed = true;
  }
  if (changed) {
    if (auto written = write_instances_json(launcher_home, *store); !written) return std::unexpected(written.error());
  }
  settings.selected = latest;
  settings.following = latest;
  settings.instance_versions_migrated = true;
  return {};
}

std::expected<void, std::string> bootstrap() {
  auto before = settings_file::load_checked();
  if (!before) return std::unexpected(before.error());
  if (before->instance_versions_migrated) return {};
  const fs::path launcher_home = data_location::launcher_home();
  auto lock = lock_store(launcher_home);
  if (!lock) return std::unexpected(lock.error());
  // Another process may have pinned (and changed the settings) before the lock was ours.
  auto current = settings_file::load_checked();
  if (!current) return std::unexpected(current.error());
  Settings settings = std::move(*current);
  if (settings.instance_versions_migrated) return {};
  auto installed = backend::scan_installed_versions(launcher_home / "versions");
  if (!installed) return std::unexpected(installed.error());
  if (auto pinned = pin_instance_versions(data_location::game_home(), launcher_home, *installed, settings); !pinned) {
    return pinned;
  }
  return settings_file::save(settings);
}

}  // namespace corvane::instances
