#pragma once

// The game's command from a merged version record: the Java program, the game folder as
// working folder, the JVM words, the main class and the game words, with the placeholders
// of the version's argument templates filled.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "account/session.hpp"
#include "java_launch/version_record.hpp"
#include "launch/command.hpp"

namespace corvane::java_launch {

// The launcher's version, as the game's ${launcher_version} sees it.
inline constexpr std::string_view launcher_version = "0.2.0";

struct LaunchInputs {
  std::optional<std::string> server;
  std::filesystem::path game_root;
  std::filesystem::path game_folder;
  std::filesystem::path natives_folder;
  std::filesystem::path java;
  std::vector<std::string> extra_jvm_words;
  std::string os = std::string(os_name);
  account::JavaSession session;
  std::uint32_t memory_mb = 4096;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> window;
};

using Placeholders = std::unordered_map<std::string, std::string>;

std::expected<launch::Command, std::string> build_arguments(const Record& record, const LaunchInputs& inputs);

// The texts of an argument array that apply with the given features.
std::vector<std::string> collect_arguments(const Record& arguments, std::string_view os,
                                           std::span<const std::string> features);

// Fills every ${name} the table knows; inserted values are not scanned again.
std::string substitute_placeholders(std::string_view text, const Placeholders& table);

struct ServerAddress {
  std::string host;
  std::uint16_t port = 25565;
  bool operator==(const ServerAddress&) const = default;
};
ServerAddress split_server_address(std::string_view server);

}  // namespace corvane::java_launch
