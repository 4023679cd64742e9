#pragma once

// Just before a game starts: the instance's game folder and the player's profile files,
// the hook environment, the launch context a wrapped command keeps, and the memory amount
// a player types.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "instances/store.hpp"
#include "launch/command.hpp"
#include "launch/hook.hpp"

namespace corvane::instances {

// "{name} plays Minecraft {minecraft} (Java Edition), not Corvane: Play starts it, without a
// Corvane version."
std::string java_instance_message(const Instance& instance);

// Points the command at the instance's game folder (working folder and CORVANE_HOME) and
// carries options.txt, corvane-player.txt, telemetry/consent.json and the noAi setting over
// from `game_home`. Java instances are refused; the game home's own instance needs nothing.
std::expected<void, std::string> apply_profile_from(launch::Command& command, const Instance& instance,
                                                    const std::filesystem::path& game_home);
std::expected<void, std::string> apply_profile(launch::Command& command, const Instance& instance);

// The INST_ variables of the instance's hooks; INST_JAVA only for a Java instance.
std::vector<launch::EnvPair> hook_environment(const Instance& instance,
                                              const std::optional<std::filesystem::path>& java);

// Gives `command` the working folder and environment changes of `prepared`, then the
// dedicated-GPU variables, then the hooks' own variables, which win.
void apply_launch_context(const launch::Command& prepared, const Launch& hooks, const launch::GraphicsInfo& graphics,
                          launch::Command& command);

// A typed memory amount: none ("", "off"), mebibytes ("4g", "512 MB", "4096"), or not an
// amount.
struct MemoryAnswer {
  enum class Kind { none, amount, invalid };
  Kind kind = Kind::none;
  std::uint32_t mebibytes = 0;
  bool operator==(const MemoryAnswer&) const = default;
};
MemoryAnswer parse_memory(std::string_view text);

// Whether one item of a comma-separated list, trimmed, is exactly `word`.
bool list_has_word(std::string_view list, std::string_view word);

}  // namespace corvane::instances
