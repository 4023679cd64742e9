#include "cli/own_client_play.hpp"

#include <chrono>
#include <fmt/format.h>
#include <optional>

#include "account/accounts_file.hpp"
#include "account/own_client.hpp"
#include "account/session_files.hpp"
#include "cli/output.hpp"
#include "cli/play_commands.hpp"
#include "instances/before_play.hpp"
#include "instances/versions.hpp"
#include "java_launch/game_command.hpp"
#include "launch/game_command.hpp"

namespace corvane::cli {

CommandResult run_own_client_play(const CliCommand::Play& c, const instances::Instance& instance) {
  std::optional<std::string> uuid;
  if (c.account) {
    auto accounts = account::load_accounts();
    if (!accounts) return CommandResult::fail(accounts.error());
    auto found = accounts->find(*c.account);
    if (!found)
      return CommandResult::fail(fmt::format("No signed-in account {}. See `corvane-launcher account`.", *c.account));
    uuid = found->uuid;
  }
  auto tag = instances::installed_version_for(instance, c.version);
  if (!tag) return CommandResult::fail(tag.error());

  // The session file written for this start is not swept before the client has been started.
  std::optional<account::SessionStartGuard> starting(std::in_place);
  auto prepared = account::play_own_client(*tag, uuid);
  if (!prepared) return CommandResult::fail(prepared.error());
  launch::Command client = std::move(*prepared);

  if (auto profile = instances::apply_profile(client, instance); !profile) return CommandResult::fail(profile.error());
  if (c.join) {
    if (auto joined = launch::invite_server_args(client, *c.join); !joined) return CommandResult::fail(joined.error());
  }
  if (c.world) {
    client.args.push_back("--world");
    client.args.push_back(*c.world);
  }
  if (c.server) {
    client.args.push_back("--server");
    client.args.push_back(java_server_address(instance.game_folder, *c.server));
  }
  if (c.creative) client.args.push_back("--creative");
  for (const auto& word : c.arg) client.args.push_back(word);

  const auto start = std::chrono::steady_clock::now();
  const auto hook_env = instances::hook_environment(instance, std::nullopt);
  for (const auto& [name, value] : hook_env) client.set_env(name, value);

  CommandResult result;
  auto final_command = java_launch::game_command_for(std::move(client), instance);
  starting.reset();
  if (!final_command) {
    result = CommandResult::fail(final_command.error());
  } else {
    result = run_foreground(std::move(*final_command));
  }
  // The client has read its session by the time it ends.
  account::delete_session_files();

  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  if (auto recorded = instances::record_play_time(instance.key, static_cast<std::uint64_t>(seconds.count()));
      !recorded)
    print_error_line(fmt::format("Play time not saved: {}", recorded.error()));
  post_exit_hook(instance.launch, instance.game_folder, hook_env);
  return result;
}

}  // namespace corvane::cli
