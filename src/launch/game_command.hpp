#pragma once

// The command that is really started from a planned game command and the instance's launch
// hooks: the wrapper's words in front of the game's words (each word its own argument, never
// re-read by a shell), the pre-launch command run first, the hooks' variables applied last.

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/command.hpp"
#include "launch/environment.hpp"

namespace corvane::launch {

// An instance's launch hooks, as the instance record keeps them.
struct Hooks {
  std::string pre_launch;
  std::string wrapper;
  std::string post_exit;
  std::map<std::string, std::string> env;
  bool gamemode = false;
  bool mangohud = false;
  bool dedicated_gpu = false;
};

// The program followed by its arguments.
std::vector<std::string> command_words(const Command& command);

// A refusal when the wrapper is a shell that would read the game's words again.
std::optional<std::string> check_shell_wrapper(const Hooks& hooks, const std::vector<std::string>& words);

struct WrappedWords {
  std::vector<std::string> words;
  std::optional<std::string> pre_launch;  // trimmed, none when blank
};
WrappedWords compose_wrapped_words(const Hooks& hooks, const std::vector<std::string>& words, const LinuxTools& tools);

// The pre-launch command: the hook text run by /bin/sh in the game's folder, with the game
// command's environment and then the hooks' variables.
Command pre_launch_command(const Command& game, const Hooks& hooks, const std::string& text);

// Applies the hooks to a game command whose run-lease entry is already recorded: runs the
// pre-launch command (stopped by `cancel`) and gives the command to start.
std::expected<Command, std::string> apply_hooks(const Command& game, const Hooks& hooks,
                                                const std::atomic<bool>& cancel);

// The post-exit command, none when its text is blank.
std::optional<Command> post_exit_command(const Hooks& hooks, const std::filesystem::path& game_folder,
                                         const std::vector<std::pair<std::string, std::string>>& hook_env);

// Adds "--server" and "friend:{code without white space}" for the Corvane client to join a
// friend's world; a code that does not decode adds nothing and gives its sentence.
std::expected<void, std::string> invite_server_args(Command& command, std::string_view code);

// A downloaded file's name: the characters Windows refuses in names become "-"; none when
// the result still is no plain file name (a separator or control character, a device name
// such as CON.txt, a trailing dot or space, "." or "..", empty).
std::optional<std::string> safe_file_name(std::string_view text);

// The text without any white space character.
std::string strip_whitespace(std::string_view text);

// The computer's memory in MiB; 65536 when it cannot be read.
std::uint32_t total_memory_mb();

}  // namespace corvane::launch
