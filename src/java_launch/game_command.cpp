#include "java_launch/game_command.hpp"

#include "run_leases/spawn.hpp"
#include "windows_runtime/windows_runtime.hpp"

namespace corvane::java_launch {

launch::Hooks hooks_of(const instances::Launch& launch) {
  return launch::Hooks{launch.pre_launch, launch.wrapper,  launch.post_exit,    launch.env,
                       launch.gamemode,   launch.mangohud, launch.dedicated_gpu};
}

std::expected<launch::Command, std::string> build_game_command(launch::Command game, const instances::Launch& hooks,
                                                               const std::atomic<bool>& cancel) {
  run_leases::record_game_command(game);
  game = windows_runtime::prepare_run_dir(game);
  return launch::apply_hooks(game, hooks_of(hooks), cancel);
}

std::expected<launch::Command, std::string> game_command_for(launch::Command game, const instances::Instance& instance) {
  const std::atomic<bool> never{false};
  return build_game_command(std::move(game), instance.launch, never);
}

}  // namespace corvane::java_launch
