#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

struct RunResult {
  int exit_code = -1;  // 128 + signal when the child was killed by a signal
  std::string out;
  std::string err;
};

struct RunOptions {
  // Changes to the inherited environment: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> env;
  std::string stdin_data;
  std::optional<std::filesystem::path> working_folder;
  // Standard output goes to this file (e.g. /dev/full) instead of being captured.
  std::optional<std::filesystem::path> stdout_file;
  std::chrono::seconds timeout{120};
};

// Runs a program, feeding standard input and capturing both output streams.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The corvane-launcher built alongside the tests.
std::filesystem::path launcher_path();
RunResult run_launcher(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace corvane::test
