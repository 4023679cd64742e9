#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/settings_file.hpp"

namespace corvane::cli {

// The settings as the command line shows them: seventeen keys in a fixed order, with the
// effective values of unset choices.
nlohmann::ordered_json settings_rows(const Settings& settings);

// The text form: one "key: value" line per member, the value as compact JSON.
std::string settings_text(const nlohmann::ordered_json& rows);

// The custom background picture in the launcher home, when the stored name is one the
// launcher wrote there and the file exists.
std::optional<std::filesystem::path> background_choice(const std::filesystem::path& launcher_home,
                                                       const std::optional<std::filesystem::path>& stored);

// Words joined with spaces, quoted where the word splitter needs it to give them back.
std::string join_command_words(const std::vector<std::string>& words);

}  // namespace corvane::cli
