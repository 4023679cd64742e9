#include "launch/environment.hpp"

#include <cstdlib>

#include "corvane/base/text.hpp"
#include "launch/launch.hpp"

namespace corvane::launch {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool variable_name(std::string_view name) {
  if (name.empty() || !(ascii_letter(name[0]) || name[0] == '_')) return false;
  for (char c : name)
    if (!(ascii_letter(c) || ascii_digit(c) || c == '_')) return false;
  return true;
}

bool needs_quotes(std::string_view value) {
  if (value.empty()) return true;
  for (std::size_t i = 0; i < value.size();) {
    const auto step = text::decode_utf8(value.substr(i));
    if (text::is_white_space(step.code_point) || step.code_point == '"' || step.code_point == '\'' ||
        step.code_point == '\\')
      return true;
    i += step.length;
  }
  return false;
}

}  // namespace

std::expected<std::map<std::string, std::string>, std::string> parse_environment(std::string_view text) {
  std::map<std::string, std::string> env;
  for (auto& word : split_command_words(text)) {
    const auto equals = word.find('=');
    if (equals == std::string::npos) return std::unexpected(word + ": write it as NAME=value");
    std::string name = word.substr(0, equals);
    if (!variable_name(name))
      return std::unexpected(name + ": a variable's name is letters, digits and _, not starting with a digit");
    env.insert_or_assign(std::move(name), word.substr(equals + 1));
  }
  return env;
}

std::string join_with_spaces(const std::map<std::string, std::string>& env) {
  std::string out;
  for (const auto& [name, value] : env) {
    if (!out.empty()) out += ' ';
    out += name;
    out += '=';
    if (!needs_quotes(value)) {
      out += value;
      continue;
    }
    out += '"';
    for (char c : value) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

LinuxTools linux_tools_from(const char* value) {
  LinuxTools tools;
  if (value == nullptr) return tools;
  const std::string lossy = text::lossy_utf8(value);
  for (auto piece : text::split(lossy, ',')) {
    const auto word = text::trim(piece);
    if (word == "gamemode") tools.gamemode = true;
    if (word == "mangohud") tools.mangohud = true;
    if (word == "gpu") tools.gpu = true;
    if (word == "nvidia") tools.nvidia = true;
  }
  return tools;
}

LinuxTools linux_tools_override() { return linux_tools_from(std::getenv("CORVANE_LAUNCHER_LINUX_TOOLS")); }

}  // namespace corvane::launch
