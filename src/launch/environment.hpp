#pragma once

// The text form of an instance's extra environment variables, and which Linux launch tools
// this computer offers.

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace corvane::launch {

// NAME=value words (quotes and escapes as `split_command_words` reads them); a later name
// replaces an earlier one. Fails with "{word}: write it as NAME=value" or "{name}: a
// variable's name is letters, digits and _, not starting with a digit".
std::expected<std::map<std::string, std::string>, std::string> parse_environment(std::string_view text);

// The variables in name order, joined by single spaces; a value that is empty or holds white
// space, a quote or a backslash is written between double quotes, so that
// `parse_environment` reads the text back to the same map.
std::string join_with_spaces(const std::map<std::string, std::string>& env);

struct LinuxTools {
  bool gamemode = false;
  bool mangohud = false;
  bool gpu = false;
  bool nvidia = false;
};

// From CORVANE_LAUNCHER_LINUX_TOOLS, a comma-separated list of gamemode, mangohud, gpu and
// nvidia; all off when it is not set.
LinuxTools linux_tools_override();
// The same rule over a given value (none: the variable is not set).
LinuxTools linux_tools_from(const char* value);

}  // namespace corvane::launch
