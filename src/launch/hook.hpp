#pragma once

// Launch hooks: the command that runs a hook text through the shell, the standard
// environment that tells a hook which instance it serves, and the variables that ask the
// graphics driver for the second GPU. The caller starts the process and owns its life.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launch/command.hpp"

namespace corvane::launch {

using EnvPair = std::pair<std::string, std::string>;

// The hook text, trimmed, run by /bin/sh -c in `folder`: the text reaches the shell as one
// argument, unchanged. The environment holds `pairs`, then the instance's own entries in
// key order; a later entry of a name replaces the earlier one. None for an empty text.
std::optional<Command> hook_command(std::string_view text, const std::filesystem::path& folder,
                                    const std::vector<EnvPair>& pairs,
                                    const std::map<std::string, std::string>& instance_env);

// INST_NAME, INST_ID, INST_DIR, INST_MC_DIR (the same folder: the game runs inside the
// instance's folder) and, when a Java program is given, INST_JAVA.
std::vector<EnvPair> hook_environment_pairs(std::string_view name, std::string_view key,
                                            const std::filesystem::path& game_folder,
                                            const std::optional<std::filesystem::path>& java);

// What the computer reports about its graphics processors.
struct GraphicsInfo {
  bool second_gpu = false;
  bool nvidia = false;  // the second GPU is an NVIDIA card
};

// The variables that send the game to the second GPU, when the instance asks for it and
// there is one; else none.
std::vector<EnvPair> dedicated_gpu_environment(bool dedicated_gpu, const GraphicsInfo& graphics);

}  // namespace corvane::launch
