#include "cli/instance_commands.hpp"

#include <fmt/format.h>
#include <chrono>

#include "backend/developer_install.hpp"
#include "backend/settings_file.hpp"
#include "backend/versions.hpp"
#include "cli/cli_json.hpp"
#include "cli/instance_output.hpp"
#include "cli/other_instance_commands.hpp"
#include "cli/output.hpp"
#include "cli/set_setting.hpp"
#include "cli/shortcut_commands.hpp"
#include "corvane/base/text.hpp"
#include "instances/instance_icons.hpp"
#include "instances/instances.hpp"
#include "instances/make.hpp"
#include "instances/versions.hpp"
#include "launch/environment.hpp"
#include "loaders/loaders.hpp"
#include "minecraft_versions/minecraft_versions.hpp"
#include "mojang/mojang.hpp"
#include "worlds/white_space.hpp"

namespace corvane::cli {

namespace {

using instances::Instance;

cli_json::InstanceKind kind_of(instances::InstanceKind kind) {
  switch (kind) {
    case instances::InstanceKind::Home: return cli_json::InstanceKind::Default;
    case instances::InstanceKind::Folder: return cli_json::InstanceKind::Own;
    case instances::InstanceKind::Port: return cli_json::InstanceKind::Port;
    case instances::InstanceKind::Pack: return cli_json::InstanceKind::Pack;
  }
  return cli_json::InstanceKind::Own;
}

std::string_view loader_name(instances::LoaderKind kind) {
  switch (kind) {
    case instances::LoaderKind::fabric: return "Fabric";
    case instances::LoaderKind::quilt: return "Quilt";
    case instances::LoaderKind::forge: return "Forge";
    case instances::LoaderKind::neoforge: return "NeoForge";
  }
  return "Fabric";
}

InstanceShown shown(const Instance& instance) {
  InstanceShown out;
  auto& record = out.record;
  record.id = instance.key;
  record.name = instance.name;
  record.kind = kind_of(instance.kind);
  record.home = instance.game_folder;
  if (instance.icon)
    record.icon =
        cli_json::InstanceIcon{std::string(instances::to_string(instance.icon->variant)), instance.icon->text};
  record.group = instance.group;
  record.version = instance.version;
  if (instance.version) record.version_label = developer_install::build_label(*instance.version);
  if (instance.java) {
    record.java = instances::java_json(*instance.java);
    out.minecraft = instance.java->minecraft;
    if (instance.java->loader)
      out.loader = std::pair(std::string(loader_name(instance.java->loader->kind)), instance.java->loader->version);
  }
  record.played_secs = instance.played_secs;
  if (instance.last_played) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(instance.last_played->time_since_epoch()).count();
    if (ms >= 0) record.last_played_ms = ms;
    out.played = instances::played_time_text(instance.played_secs);
  }
  return out;
}

CommandResult print_json_or_fail(std::expected<cli_json::Value, std::string> value) {
  if (!value) return CommandResult::fail(value.error());
  print_json(std::move(*value));
  return CommandResult::success();
}

// The common output of a command that made or changed one instance.
CommandResult print_instance(bool json, const Instance& instance) {
  const bool selected = instances::selected().key == instance.key;
  const auto view = shown(instance);
  if (json) return print_json_or_fail(cli_json::instance_json(view.record, selected));
  print_text(instance_line(view, selected));
  return CommandResult::success();
}

CommandResult printed(bool json, const std::expected<Instance, std::string>& instance) {
  if (!instance) return CommandResult::fail(instance.error());
  return print_instance(json, *instance);
}

CommandResult run_list(bool json) {
  // One load, so that what it reports about the records is said once.
  const auto list = instances::load_all();
  const std::string selected = instances::find_selected_in(list, settings_file::load()).key;
  std::vector<InstanceShown> views;
  views.reserve(list.size());
  for (const auto& instance : list) views.push_back(shown(instance));
  if (json) {
    std::vector<cli_json::Instance> records;
    records.reserve(views.size());
    for (auto& view : views) records.push_back(std::move(view.record));
    return print_json_or_fail(cli_json::instances_json(records, selected));
  }
  std::string text;
  for (const auto& view : views) text += instance_line(view, view.record.id == selected);
  print_text(text);
  return CommandResult::success();
}

// Finds the instance that a Java-only subcommand names, refusing a Corvane instance.
std::expected<Instance, std::string> java_instance(const std::string& typed, std::string_view why) {
  auto instance = instances::find_by_name(typed);
  if (!instance) return instance;
  if (!instance->java) return std::unexpected(fmt::format("{} is a Corvane instance: {}", typed, why));
  return instance;
}

constexpr std::string_view not_java = "Corvane is not a Java program.";
constexpr std::string_view no_loaders = "mod loaders are for Java instances.";

// The loader kind and version that `loader` (and the optional wanted version) name for a
// Minecraft version, as the instance record keeps them. The install itself waits for play.
std::expected<instances::Loader, std::string> resolve_loader(std::string_view loader, std::string_view minecraft,
                                                             const Text& version) {
  auto picked = loaders::resolve_loader_version(loader, minecraft, version);
  if (!picked) return std::unexpected(picked.error());
  instances::Loader out;
  out.kind = *instances::loader_kind_from(loaders::kind_name(picked->second));
  out.version = std::move(picked->first);
  return out;
}

CommandResult run_create(const InstanceCommand::Create& c, bool json) {
  if (!c.minecraft) return printed(json, instances::copy_instance(c.name, c.copy));
  auto manifest = minecraft_versions::version_manifest();
  if (!manifest) return CommandResult::fail(manifest.error());
  auto version = minecraft_versions::resolve_name(*manifest, worlds::trim_white_space(*c.minecraft));
  if (!version) return CommandResult::fail(version.error());
  std::optional<instances::Loader> loader;
  if (c.loader) {
    // The loader is resolved before anything is made, so a bad one leaves nothing behind.
    auto resolved = resolve_loader(*c.loader, version->id, c.loader_version);
    if (!resolved) return CommandResult::fail(resolved.error());
    loader = std::move(*resolved);
  }
  auto made = instances::add_instance(c.name, version->id);
  if (!made || !loader) return printed(json, made);
  return printed(json, instances::edit_under_lock(made->key, instances::edits::set_loader(std::move(loader))));
}

CommandResult run_versions(const InstanceCommand::Versions& c, bool json) {
  auto manifest = minecraft_versions::version_manifest();
  if (!manifest) return CommandResult::fail(manifest.error());
  using minecraft_versions::VersionKind;
  std::vector<const minecraft_versions::VersionEntry*> kept;
  for (const auto& entry : manifest->versions) {
    const bool keep = entry.kind == VersionKind::release || (entry.kind == VersionKind::snapshot && c.snapshots) ||
                      ((entry.kind == VersionKind::old_beta || entry.kind == VersionKind::old_alpha) && c.old);
    if (keep) kept.push_back(&entry);
  }
  if (json) {
    cli_json::Value out = cli_json::Value::array();
    for (const auto* entry : kept) {
      cli_json::Value object = cli_json::Value::object();
      object["id"] = entry->id;
      object["url"] = entry->url;
      object["sha1"] = entry->sha1;
      object["released"] = entry->release_time;
      out.push_back(std::move(object));
    }
    print_json(std::move(out));
    return CommandResult::success();
  }
  static constexpr std::string_view type_words[] = {"Release", "Snapshot", "OldBeta", "OldAlpha"};
  std::string text;
  for (const auto* entry : kept) {
    const std::string& time = entry->release_time;
    // The date part of an ISO time: its first ten bytes, when they end on a character.
    std::string_view date;
    if (time.size() == 10)
      date = time;
    else if (time.size() > 10 && (static_cast<unsigned char>(time[10]) & 0xC0) != 0x80)
      date = std::string_view(time).substr(0, 10);
    text += fmt::format("{}  {}  {}\n", entry->id, date, type_words[static_cast<int>(entry->kind)]);
  }
  print_text(text);
  return CommandResult::success();
}

CommandResult run_java(const InstanceCommand::Java& c, bool json) {
  instances::edits::JavaSettings settings;
  if (c.window) {
    auto window = parse_window_size(*c.window);
    if (!window) return CommandResult::fail(window.error());
    settings.window = *window;
  }
  auto instance = java_instance(c.instance, not_java);
  if (!instance) return CommandResult::fail(instance.error());
  settings.automatic_java = c.auto_;
  settings.home = c.home;
  settings.memory_mb = c.memory;
  if (c.args) settings.jvm_args = std::string(worlds::trim_white_space(*c.args));
  return printed(json, instances::edit_under_lock(instance->key, instances::edits::set_java(std::move(settings))));
}

CommandResult list_loader_versions(std::string_view typed, std::string_view minecraft, bool json) {
  auto kind = loaders::parse_loader_kind(typed);
  if (!kind) return CommandResult::fail(kind.error());
  const mojang::EngineFetcher fetcher;
  auto list = loaders::loader_versions(*kind, minecraft, fetcher);
  if (!list) return CommandResult::fail(list.error());
  if (json) {
    cli_json::Value out = cli_json::Value::array();
    for (const auto& entry : *list) {
      cli_json::Value object = cli_json::Value::object();
      object["version"] = entry.version;
      object["stable"] = entry.stable;
      out.push_back(std::move(object));
    }
    print_json(std::move(out));
    return CommandResult::success();
  }
  std::string text;
  for (const auto& entry : *list) text += fmt::format("{}{}\n", entry.version, entry.stable ? "" : "  (beta)");
  print_text(text);
  return CommandResult::success();
}

CommandResult run_loader(const InstanceCommand::Loader& c, bool json) {
  auto instance = java_instance(c.instance, no_loaders);
  if (!instance) return CommandResult::fail(instance.error());
  const std::string& minecraft = instance->java->minecraft;
  if (c.list) return list_loader_versions(c.loader, minecraft, json);
  const std::string_view typed = worlds::trim_white_space(c.loader);
  std::optional<instances::Loader> loader;
  if (typed != "none") {
    auto resolved = resolve_loader(typed, minecraft, c.version);
    if (!resolved) return CommandResult::fail(resolved.error());
    loader = std::move(*resolved);
  }
  return printed(json, instances::edit_under_lock(instance->key, instances::edits::set_loader(std::move(loader))));
}

CommandResult run_delete(const InstanceCommand::Delete& c, bool json) {
  auto deleted = instances::delete_instance(c.instance);
  if (!deleted) return CommandResult::fail(deleted.error());
  // The instance is gone either way; a selection that could not be cleared only warns, as
  // Play then falls back to the first instance.
  if (!deleted->selection_saved) print_error_line("warning: " + deleted->selection_saved.error());
  const Instance& instance = deleted->instance;
  if (!json) {
    print_line(fmt::format("{} is in the Trash.", instance.name));
    return CommandResult::success();
  }
  cli_json::Value out = cli_json::Value::object();
  out["deleted"] = instance.key;
  out["trashed"] = text::lossy_utf8(instance.folder.native());
  print_json(std::move(out));
  return CommandResult::success();
}

CommandResult run_icon(const InstanceCommand::Icon& c, bool json) {
  std::optional<instances::Icon> icon;
  if (c.icon != "none") {
    auto parsed = instance_icons::parse_icon_text(c.icon);
    if (!parsed) return CommandResult::fail(parsed.error());
    icon = std::move(*parsed);
  }
  return printed(json, instances::edit_under_lock(c.instance, instances::edits::set_icon(std::move(icon))));
}

CommandResult run_select(const InstanceCommand::Select& c, bool json) {
  // As with `settings KEY VALUE`: a settings file that cannot be read is not replaced, and
  // one that is no settings record is named before it is kept aside.
  const auto loaded = settings_file::read();
  if (loaded.read_error) return CommandResult::fail(*loaded.read_error);
  if (loaded.parse_error)
    print_error_line(fmt::format("warning: {} (it is kept as settings.json.bad)", *loaded.parse_error));
  return printed(json, instances::select(c.instance));
}

CommandResult run_version(const InstanceCommand::Version& c, bool json) {
  std::optional<std::string> pin;
  if (c.version != "latest") {
    auto chosen = instances::choose_installed_version(c.version, backend::installed_versions(), std::nullopt);
    if (!chosen) return CommandResult::fail(chosen.error());
    pin = std::move(*chosen);
  }
  return printed(json, instances::edit_under_lock(c.instance, [pin](instances::Meta& meta) { meta.version = pin; }));
}

// The switch lines' labels and the warning names, in the order the switches are told.
struct SwitchInfo {
  std::string_view label, tool;
};
constexpr SwitchInfo switch_info[] = {
    {"gamemode:", "GameMode (gamemoderun)"}, {"mangohud:", "MangoHud"}, {"gpu:", "A second graphics card"}};

CommandResult run_launch(const InstanceCommand::Launch& c, bool json) {
  instances::edits::LaunchHooks hooks;
  if (c.env) {
    auto env = launch::parse_environment(*c.env);
    if (!env) return CommandResult::fail(env.error());
    hooks.env = std::move(*env);
  }
  const Text* words[] = {&c.gamemode, &c.mangohud, &c.dedicated_gpu};
  std::optional<bool>* flags[] = {&hooks.gamemode, &hooks.mangohud, &hooks.dedicated_gpu};
  for (int i = 0; i < 3; ++i) {
    if (!*words[i]) continue;
    auto on = parse_on_off(**words[i]);
    if (!on) return CommandResult::fail(on.error());
    *flags[i] = *on;
  }
  const auto tools = launch::linux_tools_override();
  const bool available[] = {tools.gamemode, tools.mangohud, tools.gpu};
  for (int i = 0; i < 3; ++i)
    if (flags[i]->value_or(false) && !available[i])
      print_error_line(
          fmt::format("{} isn't on this computer: the switch does nothing until it is.", switch_info[i].tool));

  hooks.pre_launch = c.pre_launch;
  hooks.wrapper = c.wrapper;
  hooks.post_exit = c.post_exit;
  const bool changes = c.pre_launch || c.wrapper || c.post_exit || c.env || c.gamemode || c.mangohud || c.dedicated_gpu;
  auto instance = changes ? instances::edit_under_lock(c.instance, instances::edits::set_hooks(std::move(hooks)))
                          : instances::find_by_name(c.instance);
  if (!instance) return CommandResult::fail(instance.error());
  const instances::Launch& set = instance->launch;
  const bool values[] = {set.gamemode, set.mangohud, set.dedicated_gpu};

  if (json) {
    cli_json::Value out = cli_json::Value::object();
    out["instance"] = instance->key;
    out["pre_launch"] = set.pre_launch;
    out["wrapper"] = set.wrapper;
    out["env"] = cli_json::text_map_json(set.env);
    out["post_exit"] = set.post_exit;
    out["gamemode"] = set.gamemode;
    out["mangohud"] = set.mangohud;
    out["dedicated_gpu"] = set.dedicated_gpu;
    cli_json::Value found = cli_json::Value::object();
    found["gamemode"] = tools.gamemode;
    found["mangohud"] = tools.mangohud;
    found["two_gpus"] = tools.gpu;
    found["nvidia"] = tools.nvidia;
    out["found"] = std::move(found);
    print_json(std::move(out));
    return CommandResult::success();
  }
  std::string text =
      fmt::format("{}: {}\n", instance->name, instances::launch_summary(set).value_or("nothing around the game"));
  text += fmt::format("  pre-launch: {}\n", set.pre_launch);
  text += fmt::format("  wrapper:    {}\n", set.wrapper);
  text += fmt::format("  env:        {}\n", launch::join_with_spaces(set.env));
  text += fmt::format("  post-exit:  {}\n", set.post_exit);
  for (int i = 0; i < 3; ++i)
    text += fmt::format("  {:<11} {}{}\n", switch_info[i].label, values[i] ? "on" : "off",
                        available[i] ? "" : " (not on this computer)");
  print_text(text);
  return CommandResult::success();
}

std::string_view subcommand_name(const InstanceCommand& command) {
  static constexpr std::string_view names[] = {"list",   "create",   "versions", "java",   "loader",   "rename",
                                               "delete", "icon",     "group",    "select", "version",  "export",
                                               "launch", "shortcut", "import",   "others", "copy-from"};
  return names[command.value.index()];
}

}  // namespace

std::expected<std::optional<std::array<std::uint32_t, 2>>, std::string> parse_window_size(std::string_view typed) {
  const std::string_view text = worlds::trim_white_space(typed);
  const auto refused = [&] {
    return std::unexpected(fmt::format("{} isn't a window size: 1280x720, or default.", text));
  };
  if (text::ascii_lower(text) == "default") return std::nullopt;
  std::size_t at = std::string_view::npos, length = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto step = text::decode_utf8(text.substr(i));
    if (step.code_point == 'x' || step.code_point == 'X' || step.code_point == U'\u00D7') {
      at = i;
      length = step.length;
      break;
    }
    i += step.length;
  }
  if (at == std::string_view::npos) return refused();
  const auto side = [](std::string_view half) -> std::optional<std::uint32_t> {
    auto value = text::parse_u64(worlds::trim_white_space(half));
    if (!value || *value < 1 || *value > 16384) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
  };
  const auto width = side(text.substr(0, at)), height = side(text.substr(at + length));
  if (!width || !height) return refused();
  return std::array<std::uint32_t, 2>{*width, *height};
}

CommandResult run_instance(const CliCommand::Instance& command, bool json) {
  if (!command.command) return run_list(json);
  const auto& value = command.command->value;
  using C = InstanceCommand;
  if (std::holds_alternative<C::List>(value)) return run_list(json);
  if (auto* c = std::get_if<C::Create>(&value)) return run_create(*c, json);
  if (auto* c = std::get_if<C::Versions>(&value)) return run_versions(*c, json);
  if (auto* c = std::get_if<C::Java>(&value)) return run_java(*c, json);
  if (auto* c = std::get_if<C::Loader>(&value)) return run_loader(*c, json);
  if (auto* c = std::get_if<C::Rename>(&value)) return printed(json, instances::rename_instance(c->instance, c->name));
  if (auto* c = std::get_if<C::Delete>(&value)) return run_delete(*c, json);
  if (auto* c = std::get_if<C::Icon>(&value)) return run_icon(*c, json);
  if (auto* c = std::get_if<C::Group>(&value))
    return printed(json, instances::edit_under_lock(c->instance, instances::edits::set_group(c->group)));
  if (auto* c = std::get_if<C::Select>(&value)) return run_select(*c, json);
  if (auto* c = std::get_if<C::Version>(&value)) return run_version(*c, json);
  if (auto* c = std::get_if<C::Launch>(&value)) return run_launch(*c, json);
  if (auto* c = std::get_if<C::Shortcut>(&value)) {
    auto instance = c->instance ? instances::find_by_name(*c->instance) : instances::selected();
    if (!instance) return CommandResult::fail(instance.error());
    return run_instance_shortcut(instance->key, instance->name, c->remove, json);
  }
  if (auto* c = std::get_if<C::Others>(&value)) return run_instance_others(*c, json);
  if (auto* c = std::get_if<C::CopyFrom>(&value)) return printed(json, copy_from_other_launcher(*c));
  // Export and imports come with their own work.
  return CommandResult::fail(fmt::format("`instance {}` is not built yet.", subcommand_name(*command.command)));
}

}  // namespace corvane::cli
