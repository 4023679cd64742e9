#include "launch/hook.hpp"

#include <algorithm>

#include "corvane/base/text.hpp"

namespace corvane::launch {

namespace {

void set_replacing(std::vector<Command::EnvChange>& env, const std::string& name, const std::string& value) {
  auto same = std::find_if(env.begin(), env.end(), [&](const Command::EnvChange& c) { return c.name == name; });
  if (same != env.end()) {
    same->value = value;
  } else {
    env.push_back({name, value});
  }
}

}  // namespace

std::optional<Command> hook_command(std::string_view text, const std::filesystem::path& folder,
                                    const std::vector<EnvPair>& pairs,
                                    const std::map<std::string, std::string>& instance_env) {
  auto trimmed = text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", std::string(trimmed)};
  command.working_folder = folder;
  for (const auto& [name, value] : pairs) set_replacing(command.env, name, value);
  for (const auto& [name, value] : instance_env) set_replacing(command.env, name, value);
  return command;
}

std::vector<EnvPair> hook_environment_pairs(std::string_view name, std::string_view key,
                                            const std::filesystem::path& game_folder,
                                            const std::optional<std::filesystem::path>& java) {
  std::vector<EnvPair> pairs{
      {"INST_NAME", std::string(name)},
      {"INST_ID", std::string(key)},
      {"INST_DIR", game_folder.string()},
      {"INST_MC_DIR", game_folder.string()},
  };
  if (java) pairs.emplace_back("INST_JAVA", java->string());
  return pairs;
}

std::vector<EnvPair> dedicated_gpu_environment(bool dedicated_gpu, const GraphicsInfo& graphics) {
  if (!dedicated_gpu || !graphics.second_gpu) return {};
  if (graphics.nvidia) {
    return {{"__NV_PRIME_RENDER_OFFLOAD", "1"},
            {"__VK_LAYER_NV_optimus", "NVIDIA_only"},
            {"__GLX_VENDOR_LIBRARY_NAME", "nvidia"}};
  }
  return {{"DRI_PRIME", "1"}};
}

}  // namespace corvane::launch
