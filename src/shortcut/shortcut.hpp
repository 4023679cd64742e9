#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shortcut {

// $XDG_DATA_HOME when absolute, else ~/.local/share; none without a home folder.
std::optional<std::filesystem::path> xdg_data_home();
// CORVANE_LAUNCHER_DESKTOP when set and not empty, else the XDG desktop folder.
std::optional<std::filesystem::path> desktop_folder();
// The program a shortcut starts: CORVANE_LAUNCHER_DESKTOP_EXEC, else the AppImage, else `program`.
std::filesystem::path desktop_exec_path(const std::filesystem::path& program);

// One argument quoted for an Exec line: in double quotes, with `"`, `$`, `\` and a backquote
// escaped by a backslash.
std::string quote_desktop_exec(std::string_view text);
// The value of an Exec key for these arguments: each quoted, then escaped as a string value
// (backslashes doubled) and every `%` doubled. Control characters are refused.
std::expected<std::string, std::string> exec_value(const std::vector<std::string>& args);
// A string or localestring value: backslashes doubled, a leading blank as \s. Control
// characters are refused.
std::expected<std::string, std::string> string_value(std::string_view text);

// The menu entry files: the launcher's desktop entry, the client's hidden one and the icon.
std::expected<bool, std::string> install_menu_entry(const std::filesystem::path& program);
std::expected<void, std::string> remove_menu_entry();
// The files the menu entry consists of, under the XDG data folder.
std::vector<std::filesystem::path> menu_entry_paths();
// The launcher's own desktop entry at `file` (the installer's desktop shortcut).
std::expected<void, std::string> write_launcher_entry(const std::filesystem::path& file,
                                                      const std::filesystem::path& program);

// A Windows file name from an instance name: forbidden characters as "-", trimmed, "Instance"
// when nothing is left.
std::string shortcut_file_name(std::string_view instance_name, std::string_view extension);
bool is_instance_shortcut(const std::filesystem::path& path, std::string_view instance_id);
std::vector<std::filesystem::path> list_instance_shortcuts(const std::filesystem::path& folder,
                                                           std::string_view instance_id);
std::vector<std::filesystem::path> find_instance_shortcuts(std::string_view instance_id);
std::expected<std::vector<std::filesystem::path>, std::string> create_instance_shortcut(
    const std::filesystem::path& program, std::string_view instance_id, std::string_view instance_name);
std::expected<std::vector<std::filesystem::path>, std::string> remove_instance_shortcut(std::string_view instance_id);

}  // namespace corvane::shortcut
