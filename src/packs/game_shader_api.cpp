#include "packs/game_shader_api.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace corvane::game_shader_api {

namespace {
thread_local std::optional<std::vector<std::string>> current;

bool safe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '/' || c == ':' || c == '=' || c == '@';
}
}  // namespace

std::optional<std::vector<std::string>> current_shader_api() { return current; }

std::optional<std::vector<std::string>> cache_store(std::optional<std::vector<std::string>> answer) {
  std::swap(current, answer);
  return answer;
}

std::string api_mismatch_text(std::string_view api, std::span<const std::string> served) {
  return fmt::format("Made for shader API {}: this Corvane serves {}.", api, fmt::join(served, ", "));
}

void quote_arg(std::string_view word, std::vector<std::string>& out) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && safe(c);
  if (plain) {
    out.emplace_back(word);
    return;
  }
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  out.push_back(std::move(quoted));
}

std::string join_quoted_args(const std::optional<std::string>& program, std::span<const std::string> args) {
  std::vector<std::string> words;
  if (program) quote_arg(*program, words);
  for (const auto& arg : args) quote_arg(arg, words);
  return fmt::format("{}", fmt::join(words, " "));
}

}  // namespace corvane::game_shader_api
