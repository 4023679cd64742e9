#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::launch {

// A game command being built: program, arguments and the changes to the environment the child
// gets (a value sets a variable, none removes it even when the launcher has it).
struct GameCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::map<std::string, std::optional<std::string>> env;
};

// The message shown when the client could not be asked about offline developer play.
std::string offline_check_failed_text(std::string_view reason);

// Makes the command an offline developer single-player start: no session, no way back.
void make_offline_developer_command(GameCommand& command);

}  // namespace corvane::launch
