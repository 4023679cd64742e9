#pragma once

// How the instance commands show one instance: its JSON object and its two listing lines.

#include <optional>
#include <string>
#include <utility>

#include "cli/cli_json.hpp"

namespace corvane::cli {

// An instance as the listings need it: its JSON record and what only the text line uses.
struct InstanceShown {
  cli_json::Instance record;
  std::optional<std::string> minecraft;                       // set for a Java instance
  std::optional<std::pair<std::string, std::string>> loader;  // its loader's name ("Fabric") and version
  std::optional<std::string> played;                          // the play time text, once it was played
};

// "{mark} {name} ({id}){version part}{group part}{played part}\n    {game folder}\n", the mark
// "*" for the selected instance and a space for every other.
std::string instance_line(const InstanceShown& instance, bool selected);

}  // namespace corvane::cli
