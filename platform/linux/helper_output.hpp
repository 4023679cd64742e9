#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::platform::detail {

// Standard output of a helper program that exited with 0, read within about two seconds;
// none when it cannot be started, fails or takes longer (it is then killed).
std::optional<std::string> helper_output(std::vector<std::string> args);

}  // namespace corvane::platform::detail
