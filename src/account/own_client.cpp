#include "account/own_client.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "account/play.hpp"
#include "account/session.hpp"
#include "account/session_files.hpp"
#include "backend/data_location.hpp"
#include "backend/developer_install.hpp"
#include "backend/settings_file.hpp"
#include "backend/versions.hpp"
#include "corvane/base/files.hpp"
#include "corvane/platform/folders.hpp"
#include "i18n/i18n.hpp"
#include "instances/lookup.hpp"
#include "instances/versions.hpp"
#include "launch/offline_developer.hpp"
#include "launch/run_client.hpp"
#include "releases/hooks.hpp"
#include "releases/prepared.hpp"

namespace corvane::account {

namespace fs = std::filesystem;

namespace {

// Build records are a few hundred bytes; anything near this is not one.
constexpr std::uint64_t record_limit = 1 << 20;

constexpr std::string_view developer_prefix = "developer-";

constexpr const char* sign_in_hint = "Sign in with `corvane-launcher account sign-in`.";

// The members of a small record in a version folder, when the file reads as a JSON object.
std::optional<nlohmann::json> version_record(std::string_view tag, const char* file) {
  auto folder = backend::version_dir(tag);
  if (!folder) return std::nullopt;
  auto text = files::read(*folder / file, record_limit);
  if (!text) return std::nullopt;
  auto document = nlohmann::json::parse(*text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  return document;
}

std::optional<std::string> text_member(const nlohmann::json& document, const char* name) {
  auto it = document.find(name);
  if (it == document.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

struct NativeBuild {
  std::string base;
  std::optional<std::string> commit;  // the client commit it was made from
};

// The record of a native build ("native-mods.json"); none for other tags or a record that
// cannot be read.
std::optional<NativeBuild> native_build_record(std::string_view tag) {
  if (!tag.starts_with("native-")) return std::nullopt;
  auto document = version_record(tag, "native-mods.json");
  if (!document) return std::nullopt;
  auto base = text_member(*document, "base");
  if (!base) return std::nullopt;
  return NativeBuild{*base, text_member(*document, "corvane")};
}

void print_step(std::string_view step) { fmt::print(stderr, "Corvane: Play: {}\xE2\x80\xA6\n", step); }

void print_line(std::string_view line) { fmt::print(stderr, "{}\n", line); }

enum class Switched { ready, not_prepared };

// The checks of making `tag` the current version: it is installed and its resources are
// prepared. Nothing is written: the caller keeps the choice.
std::expected<Switched, std::string> switch_to_version(std::string_view tag) {
  if (!backend::is_version_installed(tag)) return std::unexpected(fmt::format("{} is not installed.", tag));
  if (!releases::preparation_side().version_is_prepared(tag)) return Switched::not_prepared;
  return Switched::ready;
}

// The client program of the build with the launcher's environment.
std::expected<launch::Command, std::string> client_command(std::string_view tag) {
  auto folder = backend::version_dir(tag);
  if (!folder) return std::unexpected(folder.error());
  launch::Command command;
  command.program = *folder / "corvane-client";
  // The launcher's own program, which the client calls back.
  if (auto program = platform::executable_path()) command.set_env("CORVANE_LAUNCHER_EXE", program->string());
  return command;
}

}  // namespace

bool offline_developer_session(std::string_view tag) {
  const char* allowed = std::getenv("CORVANE_LAUNCHER_DEVELOPER_OFFLINE");
  if (allowed == nullptr || std::string_view(allowed) != "1") return false;

  auto native = native_build_record(tag);
  std::string resolved(tag);
  if (native) {
    resolved = native->base;
  } else if (auto imported = developer_install::read_imported_record(tag)) {
    resolved = imported->base;
  }
  if (!resolved.starts_with(developer_prefix)) return false;
  auto folder = backend::version_dir(resolved);
  if (!folder) return false;
  std::error_code ec;
  if (!fs::is_regular_file(*folder / ".installed", ec)) return false;

  auto revision = developer_install::read_developer_record(*folder);
  if (!revision) return false;
  return !native || native->commit == *revision;
}

bool selected_offline_developer_session() {
  const auto settings = settings_file::load();
  const auto instance = instances::selected_in(settings);
  if (instance.java) return false;
  auto version = instances::installed_version_for(instance, std::nullopt);
  return version && offline_developer_session(*version);
}

std::expected<launch::Command, std::string> play_own_client(std::string_view tag,
                                                            const std::optional<std::string>& who) {
  print_step("reading the sign-in");

  const bool offline = !who && offline_developer_session(tag);
  std::optional<GameHandOff> handoff;
  if (offline) {
    if (auto asked = launch::run_client(tag); !asked) return std::unexpected(asked.error());
  } else {
    const fs::path game_home = data_location::game_home();
    const std::string hint(i18n::translate(sign_in_hint));
    auto session = who ? session_for_play_as(game_home, *who) : session_for_play(game_home);
    if (!session) {
      if (session.error()) {
        if (who) return std::unexpected(fmt::format("{} {}", *session.error(), hint));
        return std::unexpected(*session.error());
      }
      return std::unexpected(fmt::format("{} {}", i18n::translate(missing_sign_in_text), hint));
    }
    handoff = std::move(*session);
  }

  // From here on, a play that ends early takes the session files written for it along.
  auto fail = [](std::string text) -> std::expected<launch::Command, std::string> {
    delete_session_files();
    return std::unexpected(std::move(text));
  };
  auto switched = switch_to_version(tag);
  if (!switched) return fail(switched.error());
  if (*switched == Switched::not_prepared) return fail(releases::not_prepared_message(tag));

  // Installing the build's missing files and updating registry mods come with the version
  // store's install and the mod catalogue; this play uses what is installed.
  print_step("checking the game's assets");

  auto command = client_command(tag);
  if (!command) return fail(command.error());

  if (offline) {
    launch::make_offline_developer_command(*command);
    print_line(i18n::translate(offline_developer_text));
  } else {
    apply_hand_off(*command, *handoff);
    if (handoff->reason) print_line(fmt::format("{}{}", i18n::translate("Playing offline: "), *handoff->reason));
    if (auto warning = take_keychain_warning()) print_line(*warning);
  }

  for (const auto& word : settings_file::load().game_args) command->args.push_back(word);
  return std::move(*command);
}

std::expected<launch::Command, std::string> play_own_client_default(std::string_view tag) {
  return play_own_client(tag, std::nullopt);
}

}  // namespace corvane::account
