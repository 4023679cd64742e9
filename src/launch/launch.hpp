#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::launch {

// Splits a command text into words the way a shell would for hooks, wrappers and the extra
// game arguments: white space separates words, quotes group them, a backslash escapes.
std::vector<std::string> split_command_words(std::string_view text);

}  // namespace corvane::launch
