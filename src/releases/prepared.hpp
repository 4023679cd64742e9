#pragma once

// Whether an installed client build is prepared, answered from disk through a short memo (the
// play road and the version lists ask many times a second), the texts that send the player
// to the preparation, the preparation's progress stage, and the Minecraft folder a
// preparation reads from.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::releases {

// An answer is reused while at most this many whole seconds old.
inline constexpr std::int64_t prepared_answer_seconds = 4;

// Whether the build's client data folder holds complete prepared resources; false for a tag
// that names no version folder. Reads the disk at most once per tag every 5 seconds.
bool version_is_prepared(std::string_view tag);

// Drops every kept answer: the next question reads the disk (after a preparation or removal).
void forget_prepared_answers();

// "{tag} is not prepared yet. Prepare it first: `corvane-launcher prepare --version {tag}`
// uses your own Minecraft {version} ..." with the Minecraft version the build targets.
std::string not_prepared_message(std::string_view tag);

// "{version} is no longer on this computer.", translated.
std::string version_gone_message(std::string_view tag);

// The preparation's progress stage (0 to 3), set by the preparation and client-start steps.
std::uint8_t prepare_stage();
void set_prepare_stage(std::uint8_t stage);

// The Minecraft folder to prepare from: the folder given, else the settings' Minecraft
// folder, else the first existing game folder of another launcher, else ~/.minecraft.
std::filesystem::path resolve_minecraft_dir(const std::optional<std::filesystem::path>& given);

}  // namespace corvane::releases
