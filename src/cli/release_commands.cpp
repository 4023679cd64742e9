#include "cli/release_commands.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "backend/release_notes.hpp"
#include "backend/release_tags.hpp"
#include "backend/self_update.hpp"
#include "backend/settings_file.hpp"
#include "backend/versions.hpp"
#include "cli/output.hpp"
#include "releases/hooks.hpp"
#include "releases/install.hpp"
#include "releases/links_record.hpp"
#include "releases/release_list.hpp"
#include "releases/remove.hpp"
#include "releases/update_check.hpp"

namespace corvane::cli {

namespace {

using Json = nlohmann::ordered_json;

bool contains(const std::vector<std::string>& list, std::string_view tag) {
  return std::find(list.begin(), list.end(), tag) != list.end();
}

CommandResult list_installed(bool json) {
  auto installed = backend::installed_versions();
  std::optional<std::string> selected;
  if (auto chosen = settings_file::load().selected; chosen && contains(installed, *chosen)) selected = chosen;
  if (json) {
    Json out = Json::object();
    out["installed"] = installed;
    out["selected"] = selected ? Json(*selected) : Json(nullptr);
    print_json(std::move(out));
    return CommandResult::success();
  }
  if (installed.empty()) print_line("No version is installed.");
  for (const auto& tag : installed) {
    const bool prepared = releases::preparation_side().version_is_prepared(tag);
    print_line(fmt::format("{} {}  {}", selected == tag ? "*" : " ", tag, prepared ? "prepared" : "not prepared"));
  }
  return CommandResult::success();
}

}  // namespace

CommandResult run_versions(const CliCommand::Versions& command, bool json) {
  if (command.installed) return list_installed(json);
  auto records = releases::platform_releases();
  if (!records) return CommandResult::fail(records.error());
  auto installed = backend::installed_versions();
  if (json) {
    Json out = Json::array();
    for (const auto& record : *records) {
      Json entry = Json::object();
      entry["tag"] = record.tag;
      entry["name"] = record.name;
      entry["date"] = record.day;
      entry["prerelease"] = record.prerelease;
      entry["available_here"] = record.platform_download.has_value();
      entry["installed"] = contains(installed, record.tag);
      out.push_back(std::move(entry));
    }
    print_json(std::move(out));
    return CommandResult::success();
  }
  for (const auto& record : *records) {
    std::string_view state;
    if (contains(installed, record.tag))
      state = "installed";
    else if (!record.platform_download)
      state = "no build for this platform";
    print_line(fmt::format("{:<15} {}  {}", record.tag, record.day, state));
  }
  return CommandResult::success();
}

CommandResult run_install(const CliCommand::Install& command, bool json) {
  ProgressLine line(fmt::format("Installing {}", command.tag));
  auto installed = releases::install_release(command.tag, false,
                                             [&](double fraction) { line.report(static_cast<float>(fraction)); });
  if (!installed) return CommandResult::fail(installed.error());
  const bool prepared = releases::preparation_side().version_is_prepared(*installed);
  if (json) {
    Json out = Json::object();
    out["installed"] = *installed;
    out["prepared"] = prepared;
    print_json(std::move(out));
  } else if (prepared) {
    print_line(fmt::format("Installed {}. It is prepared already, from another installed version.", *installed));
  } else {
    print_line(fmt::format("Installed {0}. Prepare it next: corvane-launcher prepare --version {0}", *installed));
  }
  return CommandResult::success();
}

CommandResult run_remove(const CliCommand::Remove& command) {
  if (auto removed = releases::remove_version(command.tag); !removed) return CommandResult::fail(removed.error());
  print_line(fmt::format("Removed {}.", command.tag));
  return CommandResult::success();
}

CommandResult run_notes(const CliCommand::Notes& command, bool json) {
  auto release = releases::release_notes(command.tag);
  if (!release) return CommandResult::fail(release.error());
  if (json) {
    Json out = Json::object();
    out["tag"] = release->tag;
    out["name"] = release->name;
    out["date"] = release->day;
    out["notes"] = release->notes;
    print_json(std::move(out));
  } else {
    print_text(fmt::format("{}\n{}  {}\n\n{}\n", release->name.empty() ? release->tag : release->name, release->tag,
                           release->day, release_notes::plain_text(release->notes)));
  }
  return CommandResult::success();
}

CommandResult run_update(const CliCommand::Update& command, bool json) {
  auto check = releases::check_for_updates();
  if (!check) return CommandResult::fail(check.error());
  const std::string current(backend::mirror_build_label());
  if (json && command.check) {
    Json out = Json::object();
    out["corvane"] = check->client ? Json(check->client->tag) : Json(nullptr);
    out["launcher"] = check->launcher ? Json(check->launcher->tag) : Json(nullptr);
    out["launcher_current"] = current;
    print_json(std::move(out));
    return CommandResult::success();
  }
  if (!check->client) {
    print_line("Corvane: up to date.");
  } else if (command.check) {
    print_line(fmt::format("Corvane: {} is available.", check->client->tag));
  } else {
    ProgressLine line(fmt::format("Installing {}", check->client->tag));
    auto installed = releases::install_release(check->client->tag, true,
                                               [&](double fraction) { line.report(static_cast<float>(fraction)); });
    if (!installed) return CommandResult::fail(installed.error());
    print_line(fmt::format("Corvane: installed {}.", *installed));
  }
  if (!check->launcher) {
    print_line(fmt::format("Launcher: {} is up to date.", current));
  } else if (command.check) {
    print_line(fmt::format("Launcher: {} is available (this is {}).", check->launcher->tag, current));
  } else if (!backend::self_update_allowed()) {
    print_line(fmt::format("Launcher: {} is available; this build does not replace itself.", check->launcher->tag));
  } else {
    // Downloading, staging and swapping the launcher's own program come with the self-update.
    return CommandResult::fail(fmt::format(
        "Launcher: {} is available, but replacing the launcher is not built yet: download it from its release page.",
        check->launcher->tag));
  }
  return CommandResult::success();
}

CommandResult run_links(bool json) {
  Links links = releases::fetch_links_record();
  if (json) {
    Json out = Json::object();
    out["discord"] = links.discord;
    out["sponsor"] = links.sponsor;
    out["website"] = links.website;
    out["roadmap"] = links.roadmap;
    out["docs"] = links.docs;
    out["official_server"] = links.official_server;
    out["official_server_previous"] = links.official_server_previous;
    print_json(std::move(out));
    return CommandResult::success();
  }
  const std::pair<const char*, const std::string*> rows[] = {{"Website", &links.website},
                                                             {"Roadmap", &links.roadmap},
                                                             {"Documentation", &links.docs},
                                                             {"Discord", &links.discord},
                                                             {"Sponsor", &links.sponsor}};
  for (const auto& [label, value] : rows)
    print_line(fmt::format("{:<8} {}", label, value->empty() ? "(none)" : *value));
  return CommandResult::success();
}

}  // namespace corvane::cli
