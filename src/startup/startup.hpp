#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace corvane::startup {

// The process entry: runs the start-up road on a thread named "launcher" with a 16 MiB stack
// and gives the exit code of the mode it ended in.
int main(int argc, char** argv);

// The start-up road, given the arguments after the program name; gives the exit code.
int launcher_thread(const std::vector<std::string>& args);

// A start with arguments from a terminal keeps its streams; nothing to attach on Linux.
std::expected<void, std::string> attach_parent_console(const std::vector<std::string>& args);

}  // namespace corvane::startup
