#include "mod_package/game_command.hpp"

#include <array>
#include <cstdlib>
#include <optional>

#include "corvane/platform/folders.hpp"

namespace corvane::mod_package {

namespace fs = std::filesystem;

namespace {

constexpr std::array kStopFlags{"-h", "--help", "--launch-api"};
constexpr std::array kFlags{"--pregen",     "--profile",     "--control",          "--creative",
                            "--no-pause",   "--headless",    "--in-frame",         "--offscreen",
                            "--game-tests", "--fullscreen",  "--test-terrain",     "--session-stdin",
                            "--server-thread", "--no-server-thread", "--developer-single-player"};

template <std::size_t N>
bool one_of(const std::array<const char*, N>& list, const std::string& text) {
  for (const char* item : list) {
    if (text == item) return true;
  }
  return false;
}

// The command's own change wins; without one, the launcher's environment.
std::optional<std::string> lookup(const launch::Command& command, const char* name) {
  if (auto change = command.env_change(name)) return *change;
  if (const char* own = std::getenv(name)) return std::string(own);
  return std::nullopt;
}

}  // namespace

bool ClientCommand::is_info_only() const {
  for (const auto& option : options) {
    if (option.kind == ClientOption::Kind::flag && one_of(kStopFlags, option.texts.front())) return true;
  }
  return false;
}

bool ClientCommand::is_server() const {
  for (const auto& option : options) {
    if (option.kind == ClientOption::Kind::dedicated) return true;
    if (option.kind == ClientOption::Kind::flag && option.texts.front() == "--headless") return true;
  }
  return false;
}

std::expected<ClientCommand, std::string> resolve_game_home(const launch::Command& command) {
  fs::path working = command.working_folder.value_or(".");
  if (working.empty()) return std::unexpected("cannot make an empty path absolute");
  std::error_code ec;
  working = fs::absolute(working, ec);
  if (ec) return std::unexpected(ec.message());
  if (working.filename() == ".") working = working.parent_path();  // "." names the folder itself

  auto appdata = lookup(command, "APPDATA");
  fs::path default_home =
      (appdata && !appdata->empty() ? fs::path(*appdata) : platform::temp_folder()) / "corvane";
  auto corvane_home = lookup(command, "CORVANE_HOME");

  ClientCommand result;
  result.home = working / (corvane_home && !corvane_home->empty() ? fs::path(*corvane_home) : default_home);
  result.game_dir = working;
  const auto& args = command.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (one_of(kStopFlags, arg)) {
      result.options.push_back({ClientOption::Kind::flag, {arg}});
      break;
    }
    if (arg == "--dedicated") {
      result.options.push_back({ClientOption::Kind::dedicated, {args.begin() + static_cast<long>(i) + 1, args.end()}});
      break;
    }
    if (one_of(kFlags, arg)) {
      result.options.push_back({ClientOption::Kind::flag, {arg}});
      continue;
    }
    if (i + 1 >= args.size()) return std::unexpected(arg);
    const std::string& value = args[++i];
    if (arg == "--home") {
      result.home = working / value;
    } else if (arg == "--gameDir" || arg == "--game-dir") {
      result.game_dir = working / value;
    } else if (arg == "--dev-mod") {
      result.dev_mods.push_back(working / value);
    } else {
      result.options.push_back({ClientOption::Kind::valued, {arg, value}});
    }
  }
  return result;
}

}  // namespace corvane::mod_package
