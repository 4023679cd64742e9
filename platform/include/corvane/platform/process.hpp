#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::platform {

// Whether a process with this id exists now (it may belong to another user).
bool process_running(std::uint64_t pid);

// The id of this process.
std::uint64_t current_process_id();

// A running process of this user, as /proc shows it.
struct ProcessInfo {
  std::uint64_t pid = 0;
  std::filesystem::path executable;  // empty when it cannot be read
  std::string name;                  // the executable's file name, else the kernel's short name
  std::string command_line;          // the arguments joined with single blanks
  std::vector<std::string> environment;  // NAME=value entries
  std::filesystem::path working_folder;  // empty when it cannot be read
};

// A small file of /proc whose process may end while it is read: what could be read, empty or
// cut short on any failure, never an exception.
std::string read_proc_file(const std::filesystem::path& file);

// The processes of the current user, this one left out; processes that end while they are
// read are skipped.
std::vector<ProcessInfo> user_processes();

}  // namespace corvane::platform
