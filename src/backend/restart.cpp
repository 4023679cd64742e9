#include "backend/restart.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "backend/self_update.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "corvane/platform/process.hpp"

extern char** environ;

namespace corvane::backend {

namespace fs = std::filesystem;

std::vector<std::string> own_arguments() {
  const std::string line = platform::read_proc_file("/proc/self/cmdline");
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < line.size()) {
    auto end = line.find('\0', start);
    if (end == std::string::npos) end = line.size();
    words.emplace_back(line, start, end - start);
    start = end + 1;
  }
  if (!words.empty()) words.erase(words.begin());
  return words;
}

std::string restart_program(const fs::path& program, const std::vector<std::string>& arguments, bool mark) {
  std::vector<std::string> environment;
  const std::string prefix = std::string(min_restarted_variable) + "=";
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    // Only the mark decides: a variable left over from this process's own start is not passed on.
    if (text.starts_with(prefix) || text == min_restarted_variable) continue;
    environment.emplace_back(text);
  }
  if (mark) environment.push_back(prefix + "1");

  const std::string program_text = program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_text.c_str()));
  for (const auto& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program_text.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (rc != 0)
    return "Could not start " + program_text + ": " + platform::error_text(rc) +
           ". Close the launcher and open it again.";
  std::fflush(nullptr);
  // The new launcher takes over: nothing of this one may run on (no exit handlers, no
  // destructors that could wait on a thread).
  std::_Exit(0);
}

std::string restart_launcher(bool mark) {
  const fs::path program = appimage_path().value_or(program_path());
  return restart_program(program, own_arguments(), mark);
}

}  // namespace corvane::backend
