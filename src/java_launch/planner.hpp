#pragma once

// The one place where a Java instance becomes a game command: the game version and the
// instance's mod loader installed in the game data root, their records merged, a Java of the
// major version the game asks for, the selected account's session and the instance's
// launch settings. The command is not started here.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "downloads/downloads.hpp"
#include "instances/store.hpp"
#include "launch/command.hpp"

namespace corvane::java_launch {

using Progress = std::function<void(const std::string&)>;

// <launcher home>/minecraft.
std::filesystem::path game_data_root();

// Blocking: it may download the version, its libraries and assets, a Java runtime, and run
// the loader's installer. Two plans of one version take turns for the install steps.
std::expected<launch::Command, std::string> plan_java_launch(const instances::Instance& instance,
                                                             const std::optional<std::string>& server,
                                                             const Progress& progress,
                                                             const std::atomic<bool>& cancel = downloads::never_cancelled());

}  // namespace corvane::java_launch
