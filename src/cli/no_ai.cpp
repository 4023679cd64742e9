#include "cli/no_ai.hpp"

#include "cli/parser.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace corvane::cli {

namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::filesystem::path game_home_for_extras() {
  if (auto home = env("CORVANE_HOME"); !home.empty()) return home;
  if (auto data = env("XDG_DATA_HOME"); !data.empty()) return std::filesystem::path(data) / "corvane";
  return std::filesystem::path(env("HOME")) / ".local" / "share" / "corvane";
}

bool parse_no_ai(std::string_view text) {
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (trim(line.substr(0, colon)) == "noAi" && trim(line.substr(colon + 1)) == "true") return true;
  }
  return false;
}

bool read_no_ai() {
  std::ifstream in(game_home_for_extras() / "corvane-extras.txt", std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  return valid_utf8(content) && parse_no_ai(content);
}

}  // namespace corvane::cli
