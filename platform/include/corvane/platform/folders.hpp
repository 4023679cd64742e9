#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

// The roaming application data folder: $XDG_DATA_HOME when absolute, else ~/.local/share.
// None when neither can be found.
std::optional<std::filesystem::path> roaming_app_data();

// The user's temporary folder.
std::filesystem::path temp_folder();

// The user's preferred UI languages, most preferred first, as locale tags
// ("pt_BR.UTF-8", "de"): LANGUAGE (a colon-separated list), then LC_ALL, LC_MESSAGES, LANG.
std::vector<std::string> preferred_ui_languages();

// The running program's own file as the system reports it; none when it cannot tell.
std::optional<std::filesystem::path> executable_path();

// The desktop folder as xdg-user-dir gives it: XDG_DESKTOP_DIR of user-dirs.dirs in the
// config folder, else ~/Desktop; none without a home folder.
std::optional<std::filesystem::path> desktop_folder();

}  // namespace corvane::platform
