#include "cli/log_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "backend/data_location.hpp"
#include "backend/game_log.hpp"
#include "cli/output.hpp"
#include "game_log/game_log.hpp"
#include "instances/lookup.hpp"

namespace corvane::cli {

namespace {

// Several times what an upload keeps (10 MiB), so the masked end still fills it.
constexpr std::uint64_t share_read_limit = 64ull << 20;

}  // namespace

CommandResult run_logs(const CliCommand::Logs& command, bool json) {
  auto read = backend::read_game_log(command.lines, command.crash);
  if (!read) return CommandResult::fail(read.error());
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["path"] = read->path.string();
    out["text"] = read->text;
    print_json(std::move(out));
  } else {
    print_text(read->text);
  }
  return CommandResult::success();
}

CommandResult run_share_log(const CliCommand::ShareLog& command, bool json) {
  instances::Instance instance;
  if (command.instance) {
    auto found = instances::find_by_name(*command.instance);
    if (!found) return CommandResult::fail(found.error());
    instance = std::move(*found);
  } else {
    instance = instances::selected();
  }
  const auto path = instance.game_folder / "logs" / "latest.log";
  std::ifstream in(path, std::ios::binary);
  if (!in) return CommandResult::fail(path_error_text(path, std::error_code(errno, std::generic_category())));
  // Only the log's end is shared: a huge log is read from a line start near its end, far
  // enough back that masking cannot shrink it below what the upload keeps.
  in.seekg(0, std::ios::end);
  const auto length = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
  const bool cut = length > share_read_limit;
  in.seekg(static_cast<std::streamoff>(cut ? length - share_read_limit : 0));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return CommandResult::fail(path_error_text(path, std::error_code(errno, std::generic_category())));
  std::string text = std::move(bytes).str();
  if (cut) text.erase(0, std::min(text.size(), text.find('\n') + 1));

  auto names = game_log::mask_user_names({instance.game_folder, data_location::game_home()});
  auto masked = game_log::replace_player_name(text, game_log::home_folder(), names);
  auto shared = game_log::upload_log(masked);
  if (!shared) return CommandResult::fail(shared.error());
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["url"] = shared->url;
    out["delete"] = fmt::format("{}:{}", shared->id, shared->token);
    print_json(std::move(out));
  } else {
    print_line(shared->url);
    print_line(fmt::format("Delete it: corvane-launcher unshare-log {}:{}", shared->id, shared->token));
  }
  return CommandResult::success();
}

CommandResult run_unshare_log(const CliCommand::UnshareLog& command) {
  const auto colon = command.shared.find(':');
  if (colon == std::string::npos) return CommandResult::fail("Give the \"<id>:<token>\" share-log printed.");
  const std::string id = command.shared.substr(0, colon);
  if (auto deleted = game_log::delete_shared_log(id, command.shared.substr(colon + 1)); !deleted)
    return CommandResult::fail(deleted.error());
  print_line(fmt::format("Deleted the shared log {}.", id));
  return CommandResult::success();
}

}  // namespace corvane::cli
