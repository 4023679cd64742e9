#pragma once

// Cases that need another process: a real keyring session, a process without a Secret
// Service, or a writer that is killed mid-write. The test program runs itself again with
// CORVANE_TEST_ACCOUNT_CHILD naming the role.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "corvane/test/child_process.hpp"

namespace corvane::account::test_child {

// The role of this process, none in the parent.
std::optional<std::string> mode();
std::filesystem::path self();
std::string current_case();

// Runs one case of this program in a child with the role and the environment changes.
corvane::test::RunResult run_case(const std::string& role, const std::string& test_case,
                                  std::map<std::string, std::optional<std::string>> env);
// The same inside a private D-Bus session with a fresh, unlocked gnome-keyring; `home`
// holds the keyring files.
corvane::test::RunResult run_case_in_keyring(const std::string& test_case, const std::filesystem::path& home);

// Asserts that the child ran the one case and it passed.
void expect_child_passed(const corvane::test::RunResult& result);

}  // namespace corvane::account::test_child
