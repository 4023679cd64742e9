#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "launch/command.hpp"

namespace corvane::mod_package {

// One option of the game client's command line.
struct ClientOption {
  enum class Kind { flag, valued, dedicated };
  Kind kind = Kind::flag;
  std::vector<std::string> texts;  // flag: {option}; valued: {option, value}; dedicated: the rest
  bool operator==(const ClientOption&) const = default;
};

// Where a run of the client keeps its files, read from its command as the client reads it.
struct ClientCommand {
  std::filesystem::path game_dir;
  std::filesystem::path home;
  std::vector<std::filesystem::path> dev_mods;
  std::vector<ClientOption> options;

  bool is_info_only() const;
  bool is_server() const;
};

// Reads a client command; touches no file. The error is the failing option or the
// platform's words for a working folder that cannot be made absolute.
std::expected<ClientCommand, std::string> resolve_game_home(const launch::Command& command);

}  // namespace corvane::mod_package
