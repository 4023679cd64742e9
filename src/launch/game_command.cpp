#include "launch/game_command.hpp"

#include <sys/sysinfo.h>

#include "corvane/base/text.hpp"
#include "invite/invite.hpp"
#include "launch/launch.hpp"
#include "launch/pre_launch.hpp"

namespace corvane::launch {

namespace {

constexpr const char* recorded_entry = "CORVANE_LAUNCHER_GAME_COMMAND";

void trim_dots_and_spaces(std::string& name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

bool nothing_set(const Hooks& hooks) {
  return !hooks.gamemode && !hooks.mangohud && !hooks.dedicated_gpu && hooks.pre_launch.empty() &&
         hooks.wrapper.empty() && hooks.post_exit.empty() && hooks.env.empty();
}

}  // namespace

std::vector<std::string> command_words(const Command& command) {
  std::vector<std::string> words{command.program.string()};
  words.insert(words.end(), command.args.begin(), command.args.end());
  return words;
}

std::optional<std::string> check_shell_wrapper(const Hooks& hooks, const std::vector<std::string>& words) {
  const auto wrapper = split_command_words(hooks.wrapper);
  if (wrapper.empty()) return std::nullopt;
  std::string name = wrapper.front();
  if (auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
  trim_dots_and_spaces(name);
  name = text::ascii_lower(name);
  if (name.size() > 4 && name.ends_with(".exe")) name.resize(name.size() - 4);
  trim_dots_and_spaces(name);
  if (name != "cmd" && name != "pwsh" && name != "powershell") return std::nullopt;
  for (const auto& word : words) {
    if (word == "--world" || word == "--server" || (word.size() > 10 && word.starts_with("--quickPlay")))
      return "This wrapper runs a shell, which would re-read the game's arguments. Use a program or a .bat file "
             "instead.";
  }
  return std::nullopt;
}

WrappedWords compose_wrapped_words(const Hooks& hooks, const std::vector<std::string>& words, const LinuxTools&) {
  WrappedWords out;
  out.words = split_command_words(hooks.wrapper);
  out.words.insert(out.words.end(), words.begin(), words.end());
  const auto trimmed = text::trim(hooks.pre_launch);
  if (!trimmed.empty()) out.pre_launch = std::string(trimmed);
  return out;
}

Command pre_launch_command(const Command& game, const Hooks& hooks, const std::string& text) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", text};
  command.working_folder = game.working_folder;
  command.env = game.env;
  for (const auto& [name, value] : hooks.env) command.env.push_back({name, value});
  command.env.push_back({recorded_entry, std::nullopt});
  return command;
}

std::expected<Command, std::string> apply_hooks(const Command& game, const Hooks& hooks,
                                                const std::atomic<bool>& cancel) {
  if (nothing_set(hooks)) return game;
  const auto words = command_words(game);
  if (auto refused = check_shell_wrapper(hooks, words)) return std::unexpected(*refused);
  // The launch tools are never used on this system: every one counts as missing.
  auto wrapped = compose_wrapped_words(hooks, words, LinuxTools{});
  if (wrapped.pre_launch) {
    auto ran = hook::run_pre_launch(pre_launch_command(game, hooks, *wrapped.pre_launch), cancel);
    if (!ran) return std::unexpected(ran.error());
  }
  Command command;
  command.program = wrapped.words.front();
  command.args.assign(wrapped.words.begin() + 1, wrapped.words.end());
  command.working_folder = game.working_folder;
  command.env = game.env;
  for (const auto& [name, value] : hooks.env) command.env.push_back({name, value});
  return command;
}

std::optional<Command> post_exit_command(const Hooks& hooks, const std::filesystem::path& game_folder,
                                         const std::vector<std::pair<std::string, std::string>>& hook_env) {
  const auto trimmed = text::trim(hooks.post_exit);
  if (trimmed.empty()) return std::nullopt;
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", std::string(trimmed)};
  command.working_folder = game_folder;
  for (const auto& [name, value] : hook_env) command.env.push_back({name, value});
  command.env.push_back({recorded_entry, std::nullopt});
  return command;
}

std::expected<void, std::string> invite_server_args(Command& command, std::string_view code) {
  auto decoded = invite::decode_invite_code(code);
  if (!decoded) return std::unexpected(std::string(invite::error_text(decoded.error())));
  command.args.push_back("--server");
  command.args.push_back("friend:" + strip_whitespace(code));
  return {};
}

std::optional<std::string> safe_file_name(std::string_view text) {
  std::string name(text);
  for (char& c : name)
    if (std::string_view("\"*:<>?|").find(c) != std::string_view::npos) c = '-';
  if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') return std::nullopt;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return std::nullopt;
  const std::string stem = text::ascii_lower(name.substr(0, name.find('.')));
  const auto trimmed_stem = std::string(text::trim(stem));
  for (const char* device : {"con", "prn", "aux", "nul"})
    if (trimmed_stem == device) return std::nullopt;
  if (trimmed_stem.size() == 4 && (trimmed_stem.starts_with("com") || trimmed_stem.starts_with("lpt")) &&
      trimmed_stem[3] >= '0' && trimmed_stem[3] <= '9')
    return std::nullopt;
  return name;
}

std::string strip_whitespace(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto step = text::decode_utf8(text.substr(i));
    if (!text::is_white_space(step.code_point)) out.append(text.substr(i, step.length));
    i += step.length;
  }
  return out;
}

std::uint32_t total_memory_mb() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 65536;
  const unsigned long long bytes = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
  const auto mib = bytes / 1048576ULL;
  if (mib == 0) return 65536;
  return mib > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(mib);
}

}  // namespace corvane::launch
