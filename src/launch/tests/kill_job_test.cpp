// A hook's processes end with its job; a hook that cannot start leaves nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "launch/kill_job.hpp"

namespace corvane::launch {
namespace {

std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Gone or a zombie waiting for its parent: either way it no longer runs.
bool still_runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool ends_soon(pid_t pid) {
  // A guard against a hang, not a measurement: SIGKILL lands at once.
  for (int i = 0; i < 600 && still_runs(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !still_runs(pid);
}

TEST(KillJob, WhatTheHookLeftRunningEndsWithTheJob) {
  Command command{"/bin/sh", {"-c", "sleep 1000 </dev/null >/dev/null 2>&1 & echo $!"}, std::nullopt, {}};
  auto hook = spawn_in_kill_job(command);
  ASSERT_TRUE(hook) << hook.error();
  EXPECT_EQ(::getpgid(hook->child.pid), hook->child.pid) << "the hook leads its own group";
  const pid_t left = std::stoi(read_all(hook->child.out.get()));
  EXPECT_EQ(hook->child.wait(), 0);
  EXPECT_TRUE(still_runs(left));
  hook->job = KillJob();
  EXPECT_TRUE(ends_soon(left));
}

TEST(KillJob, TerminatingEndsTheHookItself) {
  Command command{"/bin/sh", {"-c", "exec sleep 1000"}, std::nullopt, {{"HOOK_VALUE", "1"}}};
  auto hook = spawn_in_kill_job(command);
  ASSERT_TRUE(hook) << hook.error();
  hook->job.terminate();
  EXPECT_EQ(hook->child.wait(), 128 + SIGKILL);
}

TEST(KillJob, TheCommandsEnvironmentAndFolderApply) {
  Command command{"/bin/sh", {"-c", "echo \"$HOOK_VALUE $(pwd)\""}, "/tmp", {{"HOOK_VALUE", "set"}}};
  auto hook = spawn_in_kill_job(command);
  ASSERT_TRUE(hook) << hook.error();
  EXPECT_EQ(read_all(hook->child.out.get()), "set /tmp\n");
  EXPECT_EQ(hook->child.wait(), 0);
}

TEST(KillJob, AProgramThatCannotStartGivesItsError) {
  auto hook = spawn_in_kill_job(Command{"/nonexistent/hook", {}, std::nullopt, {}});
  ASSERT_FALSE(hook);
  EXPECT_EQ(hook.error().rfind("/nonexistent/hook: ", 0), 0u) << hook.error();
}

}  // namespace
}  // namespace corvane::launch
