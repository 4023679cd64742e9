#pragma once

// The version store: one folder per installed client build under `versions` of the launcher
// root. A folder counts as installed only while its empty ".installed" marker exists.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::backend {

// `<launcher home>/versions`.
std::filesystem::path versions_root();

// `<launcher home>/versions/<tag>`; a tag that is no safe path component is refused.
std::expected<std::filesystem::path, std::string> version_dir(std::string_view tag);

// Newest first: by the release tag order, equal keys by the nightly table's key (a known
// build before an unknown one), then by name, descending. False when the order is unsettled:
// two neighbours are Nightlies of one day and the table does not know one of them.
bool sort_installed_versions(std::vector<std::string>& tags);

// What the first unsettled scan of the process runs before sorting again: it fills the
// nightly table from the release list kept from an earlier run, asking no server. Installing
// one arms it again.
void set_release_list_fallback(std::function<void()> fallback);

// The installed tags of a versions folder, newest first. A missing folder (not a link) is
// the empty list; any other failure is "{folder}: {error}".
std::expected<std::vector<std::string>, std::string> scan_installed_versions(const std::filesystem::path& folder);
std::expected<std::vector<std::string>, std::string> launcher_home_installed_versions();
// The same; empty when the scan fails.
std::vector<std::string> installed_versions();

bool is_version_installed(std::string_view tag);
// The build carries ".auto-installed": the update installed it by itself.
bool is_auto_installed(std::string_view tag);

// The Minecraft version a build folder targets: minecraft.version of its research-lock.json
// when that is a text, else "26.3".
std::string research_lock_minecraft(const std::filesystem::path& version_folder);
// `<version folder>/.local/corvane-client/<Minecraft version>`, where the client's prepared
// resources live.
std::filesystem::path client_data_path(const std::filesystem::path& version_folder);

// "No version is installed yet. Run `corvane-launcher install latest` to get one."
std::string nothing_installed_message();

// The tag given when it is installed; without one the build the settings' rule picks.
std::expected<std::string, std::string> choose_installed_version(const std::optional<std::string>& tag);

}  // namespace corvane::backend
