#pragma once

#include <string>
#include <string_view>

#include "launch/command.hpp"

namespace corvane::launch {

// The message shown when the client could not be asked about offline developer play.
std::string offline_check_failed_text(std::string_view reason);

// Makes the command an offline developer single-player start: no session, no way back.
void make_offline_developer_command(Command& command);

}  // namespace corvane::launch
