#include "instances/before_play.hpp"

#include <fmt/format.h>

#include <limits>
#include <map>

#include "backend/data_location.hpp"
#include "backend/folder_copy.hpp"
#include "corvane/base/text.hpp"
#include "corvane/core/prepared_files.hpp"

namespace corvane::instances {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Failures are skipped: a file that cannot be carried is simply not there, and the game
// starts with its own defaults.
void carry_profile_files(const fs::path& game_home, const fs::path& game_folder) {
  for (const char* name : {"options.txt", "corvane-player.txt"}) {
    if (!is_file(game_folder / name) && is_file(game_home / name)) {
      (void)backend::copy_file(game_home / name, game_folder / name, false);
    }
  }
  const fs::path consent = fs::path("telemetry") / "consent.json";
  if (is_file(game_home / consent)) {
    std::error_code ec;
    fs::create_directories(game_folder / "telemetry", ec);
    if (!ec) (void)backend::copy_file(game_home / consent, game_folder / consent, false);
  }
  bool home_no_ai = prepared_files::read_extras(game_home);
  if (home_no_ai != prepared_files::read_extras(game_folder)) {
    (void)prepared_files::write_extras(game_folder, home_no_ai);
  }
}

std::expected<void, std::string> make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  return {};
}

}  // namespace

std::string java_instance_message(const Instance& instance) {
  return fmt::format("{} plays Minecraft {} (Java Edition), not Corvane: Play starts it, without a Corvane version.",
                     instance.name, instance.java ? instance.java->minecraft : std::string());
}

std::expected<void, std::string> apply_profile_from(launch::Command& command, const Instance& instance,
                                                    const fs::path& game_home) {
  if (instance.java) return std::unexpected(java_instance_message(instance));
  if (instance.kind == InstanceKind::Home) return {};
  // A pack plays in a home of its own inside the pack's folder, which game_folder names.
  if (auto made = make_folder(instance.game_folder); !made) return made;
  command.working_folder = instance.game_folder;
  command.set_env("CORVANE_HOME", instance.game_folder.string());
  carry_profile_files(game_home, instance.game_folder);
  return {};
}

std::expected<void, std::string> apply_profile(launch::Command& command, const Instance& instance) {
  return apply_profile_from(command, instance, data_location::game_home());
}

std::vector<launch::EnvPair> hook_environment(const Instance& instance, const std::optional<fs::path>& java) {
  return launch::hook_environment_pairs(instance.name, instance.key, instance.game_folder,
                                        instance.java ? java : std::nullopt);
}

void apply_launch_context(const launch::Command& prepared, const Launch& hooks, const launch::GraphicsInfo& graphics,
                          launch::Command& command) {
  if (prepared.working_folder) command.working_folder = prepared.working_folder;
  // The last change of a name counts, repeated in the order of the names.
  std::map<std::string, std::optional<std::string>> changes;
  for (const auto& change : prepared.env) changes[change.name] = change.value;
  for (const auto& [name, value] : changes) command.env.push_back({name, value});
  for (const auto& [name, value] : launch::dedicated_gpu_environment(hooks.dedicated_gpu, graphics)) {
    command.set_env(name, value);
  }
  for (const auto& [name, value] : hooks.env) command.set_env(name, value);
}

MemoryAnswer parse_memory(std::string_view text) {
  using Kind = MemoryAnswer::Kind;
  std::string lowered = text::ascii_lower(text::trim(text));
  std::string_view rest = lowered;
  if (rest.empty() || rest == "off") return {Kind::none, 0};
  std::uint64_t factor = 1;
  if (rest.ends_with("gb")) {
    factor = 1024, rest.remove_suffix(2);
  } else if (rest.ends_with("g")) {
    factor = 1024, rest.remove_suffix(1);
  } else if (rest.ends_with("mb")) {
    rest.remove_suffix(2);
  } else if (rest.ends_with("m")) {
    rest.remove_suffix(1);
  }
  auto number = text::parse_u64(text::trim(rest));
  constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
  if (!number || *number > most || *number * factor > most) return {Kind::invalid, 0};
  return {Kind::amount, static_cast<std::uint32_t>(*number * factor)};
}

bool list_has_word(std::string_view list, std::string_view word) {
  for (auto item : text::split(list, ',')) {
    if (text::trim(item) == word) return true;
  }
  return false;
}

}  // namespace corvane::instances
