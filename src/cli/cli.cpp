#include "cli/cli.hpp"

#include <cstdio>

#include "corvane/version.hpp"

namespace corvane::cli {

std::optional<int> run(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  if (args[0] == "--version") {
    std::printf("corvane-launcher %s\n", corvane::version);
    return 0;
  }
  std::fprintf(stderr, "The command line is not built yet.\n");
  return 1;
}

std::string root_help_text() { return "Usage: corvane-launcher [OPTIONS] [COMMAND]\n"; }

}  // namespace corvane::cli
