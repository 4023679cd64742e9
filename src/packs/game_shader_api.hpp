#pragma once

// What the game build of a folder serves of the shader API, as far as the pack list needs
// it, and the shell quoting of command words shown to the player.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::game_shader_api {

// The shader API names the calling thread's game build serves; nothing while no build has
// answered (then no pack is marked as made for another API).
std::optional<std::vector<std::string>> current_shader_api();
// Makes `answer` the calling thread's current one and gives back the previous.
std::optional<std::vector<std::string>> cache_store(std::optional<std::vector<std::string>> answer);

// "Made for shader API {api}: this Corvane serves {served, joined by ", "}."
std::string api_mismatch_text(std::string_view api, std::span<const std::string> served);

// Appends the word in POSIX shell quoting: unchanged when it is not empty and only of
// ASCII letters, digits and -_./:=@, else single-quoted with every ' written as '\''.
void quote_arg(std::string_view word, std::vector<std::string>& out);
// The program (when given) and the arguments, each quoted, joined by single spaces.
std::string join_quoted_args(const std::optional<std::string>& program, std::span<const std::string> args);

}  // namespace corvane::game_shader_api
