#pragma once

// Which shader API versions an installed client build serves. The launcher never guesses:
// it runs the build's program once with "--launch-api", reads the small JSON answer and
// keeps it for the rest of the process. The window asks on a background thread and redraws
// when the answers generation moves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::game_shader_api {

using ApiList = std::vector<std::string>;

// An installed build: its version folder and the last-write time of its ".installed"
// (absent when that cannot be read). A reinstall rewrites the marker, so the build is
// asked again.
struct InstallKey {
  std::filesystem::path folder;
  std::optional<std::filesystem::file_time_type> installed_at;
  bool operator==(const InstallKey&) const = default;
  // Folder components, then the marker's time, absent first.
  bool operator<(const InstallKey& other) const;
};

// The key of the build at `folder`.
InstallKey install_key_of(const std::filesystem::path& folder);

// The "api" list of a launch-API answer ({"content": {"shader": {"api": [...]}}}, each
// object also in its positional form); none when the document is unusable.
std::optional<ApiList> parse_launch_api_answer(std::string_view bytes);

// Runs `program --launch-api` (no input, at most 5 seconds, at most 64 KiB of output) and
// gives the list it answers; none on any failure.
std::optional<ApiList> ask_game(const std::filesystem::path& program);

// Stores the outcome of an ask and gives the list that now stands for the build. A known
// list is never replaced by a failure; a new or different list raises the generation.
std::optional<ApiList> record_answer(const InstallKey& key, std::optional<ApiList> result);
// The stored list of a build, if it answered.
std::optional<ApiList> stored_answer(const InstallKey& key);

// The builds asked in the background so far; the caller holds the process-wide mutex.
using AskedBuilds = std::set<InstallKey>;
void mark_asked(AskedBuilds& asked, const InstallKey& key);
bool was_asked(const InstallKey& key);

// The body of a background ask: ask, record, mark the build asked, raise the generation.
void ask_in_background(const std::filesystem::path& program, const InstallKey& key);

// Rises whenever an answer changes or a background ask ends; the window redraws on a change.
std::uint64_t answers_generation();

}  // namespace corvane::game_shader_api
