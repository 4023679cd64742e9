#include "cli/dispatch.hpp"

#include <cstdio>
#include <fmt/format.h>

#include "cli/account_commands.hpp"
#include "cli/benchmark_command.hpp"
#include "cli/command_tree.hpp"
#include "cli/completions.hpp"
#include "cli/instance_commands.hpp"
#include "cli/java_commands.hpp"
#include "cli/log_commands.hpp"
#include "cli/output.hpp"
#include "cli/release_commands.hpp"
#include "cli/multiplayer_commands.hpp"
#include "cli/output.hpp"
#include "cli/pack_commands.hpp"
#include "cli/play_commands.hpp"
#include "cli/screenshot_commands.hpp"
#include "cli/set_setting.hpp"
#include "cli/settings_output.hpp"
#include "cli/storage_commands.hpp"
#include "cli/world_commands.hpp"
#include "corvane/base/assert.hpp"
#include "downloads/downloads.hpp"
#include "launch/launch.hpp"
#include "mirror_catalog/command.hpp"
#include "backend/bug_report.hpp"
#include "backend/self_update.hpp"
#include "backend/settings_file.hpp"
#include "shortcut/shortcut.hpp"

namespace corvane::cli {

namespace {

CommandResult not_built(const CliCommand& command) {
  // Built in one go: GCC 12 warns wrongly (-Wrestrict) about "literal" + std::string&& when inlined.
  return CommandResult::fail(fmt::format("`{}` is not built yet.", command_name(command)));
}

CommandResult run_completions(const CliCommand::Completions& c) {
  auto shell = shell_from_name(c.shell);
  CORVANE_ASSERT(shell.has_value(),
                 "the parser admits only the five shells");  // the parser admits only the five shells
  std::string script = completion_script(root_command(), *shell, "corvane-launcher");
  std::fwrite(script.data(), 1, script.size(), stdout);
  std::fflush(stdout);
  return CommandResult::success();
}

// The settings a command shows or changes. A file that exists but cannot be read fails the
// command before anything is written: showing defaults would mislead, and saving would
// replace choices the user cannot get back. A file that reads but is no settings record is
// named; a save keeps it as settings.json.bad.
std::expected<Settings, std::string> usable(const settings_file::Loaded& loaded, bool saving) {
  if (loaded.read_error) return std::unexpected(*loaded.read_error);
  if (loaded.parse_error)
    print_error_line(fmt::format("warning: {} ({})", *loaded.parse_error,
                                 saving ? "it is kept as settings.json.bad" : "the defaults are shown"));
  return loaded.settings;
}

CommandResult run_settings(const CliCommand::Settings& c, bool json, const settings_file::Loaded& loaded) {
  auto read = usable(loaded, c.key && c.value);
  if (!read) return CommandResult::fail(read.error());
  Settings settings = std::move(*read);
  if (c.key) {
    if (!c.value) return CommandResult::fail("settings KEY VALUE: the value is missing");
    // Choosing the selected instance's version is the instance list's work.
    if (*c.key == "selected-version") return CommandResult::fail("`settings selected-version` is not built yet.");
    if (auto set = set_setting(settings, *c.key, *c.value); !set) return CommandResult::fail(set.error());
    if (auto saved = settings_file::save(settings); !saved) return CommandResult::fail(saved.error());
    downloads::apply_proxy_setting(settings.proxy);
  }
  auto rows = settings_rows(settings);
  if (json) {
    print_json(std::move(rows));
  } else {
    std::string text = settings_text(rows);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return CommandResult::success();
}

CommandResult run_game_args(const CliCommand::GameArgs& c, bool json, const settings_file::Loaded& loaded) {
  auto read = usable(loaded, c.args.has_value());
  if (!read) return CommandResult::fail(read.error());
  Settings settings = std::move(*read);
  std::string text;
  if (c.args) {
    // The record keeps the arguments as words; the text shown is the one typed.
    settings.game_args = launch::split_command_words(*c.args);
    if (auto saved = settings_file::save(settings); !saved) return CommandResult::fail(saved.error());
    text = *c.args;
  } else {
    text = join_command_words(settings.game_args);
  }
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["game_args"] = text;
    out["parsed"] = launch::split_command_words(text);
    print_json(std::move(out));
  } else if (!text.empty()) {
    print_line("Game arguments: " + text);
  } else {
    print_line("No extra game arguments.");
  }
  return CommandResult::success();
}

CommandResult run_mirror_catalog(const CliCommand::MirrorCatalog& c) {
  auto report = mirror_catalog::command_report(c.verify, c.above);
  if (!report) return CommandResult::fail(report.error());
  std::fwrite(report->data(), 1, report->size(), stdout);
  std::fflush(stdout);
  return CommandResult::success();
}

CommandResult run_desktop_entry(const CliCommand::DesktopEntry& c, const settings_file::Loaded& loaded) {
  auto read = usable(loaded, true);
  if (!read) return CommandResult::fail(read.error());
  Settings settings = std::move(*read);
  settings.desktop_entry = !c.remove;
  // The choice is kept first, so a failed entry still records it.
  if (auto saved = settings_file::save(settings); !saved) return CommandResult::fail(saved.error());
  if (c.remove) {
    if (auto removed = shortcut::remove_menu_entry(); !removed) return CommandResult::fail(removed.error());
    print_line("Removed Corvane from the applications menu.");
  } else {
    if (auto made = shortcut::install_menu_entry(backend::program_path()); !made) return CommandResult::fail(made.error());
    print_line("Corvane is in the applications menu.");
  }
  return CommandResult::success();
}

CommandResult run_bug_report(const CliCommand::BugReport& c, bool json) {
  // The release list is asked for the newest launcher once it is reachable from here; until
  // then no release counts as newer and no hint is shown.
  const std::optional<std::string> newest;
  if (auto hint = bug_report::update_suggestion(backend::launcher_version_label, newest)) print_error_line(*hint);
  auto written = bug_report::write_report(c.text, c.log);
  if (!written) return CommandResult::fail(written.error());
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["path"] = written->string();
    print_json(std::move(out));
  } else {
    print_line(fmt::format("Wrote {}: read it, then attach it to your issue.", written->string()));
  }
  return CommandResult::success();
}

}  // namespace

CommandResult dispatch(const CliCommand& command, bool json, const settings_file::Loaded& settings) {
  if (auto* c = std::get_if<CliCommand::Completions>(&command.value)) return run_completions(*c);
  if (auto* c = std::get_if<CliCommand::Settings>(&command.value)) return run_settings(*c, json, settings);
  if (auto* c = std::get_if<CliCommand::GameArgs>(&command.value)) return run_game_args(*c, json, settings);
  if (auto* c = std::get_if<CliCommand::MirrorCatalog>(&command.value)) return run_mirror_catalog(*c);
  if (auto* c = std::get_if<CliCommand::Java>(&command.value)) return run_java(*c, json);
  if (auto* c = std::get_if<CliCommand::Account>(&command.value)) return run_account(*c, json);
  if (auto* c = std::get_if<CliCommand::Instance>(&command.value)) return run_instance(*c, json);
  if (auto* c = std::get_if<CliCommand::Worlds>(&command.value)) return run_worlds(*c, json);
  if (auto* c = std::get_if<CliCommand::Screenshots>(&command.value)) return run_screenshots(*c, json);
  if (auto* c = std::get_if<CliCommand::Versions>(&command.value)) return run_versions(*c, json);
  if (auto* c = std::get_if<CliCommand::Install>(&command.value)) return run_install(*c, json);
  if (auto* c = std::get_if<CliCommand::Remove>(&command.value)) return run_remove(*c);
  if (auto* c = std::get_if<CliCommand::Logs>(&command.value)) return run_logs(*c, json);
  if (auto* c = std::get_if<CliCommand::ShareLog>(&command.value)) return run_share_log(*c, json);
  if (auto* c = std::get_if<CliCommand::UnshareLog>(&command.value)) return run_unshare_log(*c);
  if (std::holds_alternative<CliCommand::Links>(command.value)) return run_links(json);
  if (auto* c = std::get_if<CliCommand::Notes>(&command.value)) return run_notes(*c, json);
  if (auto* c = std::get_if<CliCommand::Update>(&command.value)) return run_update(*c, json);
  if (auto* c = std::get_if<CliCommand::Packs>(&command.value)) return run_packs(*c, json);
  if (auto* c = std::get_if<CliCommand::Multiplayer>(&command.value)) return run_multiplayer(*c, json);
  if (auto* c = std::get_if<CliCommand::Storage>(&command.value)) return run_storage(*c);
  if (auto* c = std::get_if<CliCommand::Play>(&command.value)) return run_play(*c);
  if (auto* c = std::get_if<CliCommand::BugReport>(&command.value)) return run_bug_report(*c, json);
  if (auto* c = std::get_if<CliCommand::DesktopEntry>(&command.value)) return run_desktop_entry(*c, settings);
  if (auto* c = std::get_if<CliCommand::Benchmark>(&command.value)) return run_benchmark(*c, json);
  return not_built(command);
}

}  // namespace corvane::cli
