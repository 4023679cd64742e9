#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::launch {

// A prepared command: what will be started, before it is started.
struct Command {
  // One change to the inherited environment: a value sets the variable, none removes it.
  struct EnvChange {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const EnvChange&) const = default;
  };

  std::filesystem::path program;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> working_folder;
  std::vector<EnvChange> env;

  // What the command says about a variable: nothing (nullopt), a removal (a held nullopt)
  // or a value. The last change of the name counts.
  std::optional<std::optional<std::string>> env_change(std::string_view name) const {
    std::optional<std::optional<std::string>> found;
    for (const auto& change : env) {
      if (change.name == name) found = change.value;
    }
    return found;
  }
  // The value the command sets, if it sets one.
  std::optional<std::string> env_value(std::string_view name) const {
    auto change = env_change(name);
    return change ? *change : std::nullopt;
  }
  void set_env(std::string name, std::string value) { env.push_back({std::move(name), std::move(value)}); }

  bool operator==(const Command&) const = default;
};

}  // namespace corvane::launch
