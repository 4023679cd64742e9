#pragma once

// The graphics API of the Corvane client: the choice written into a game folder's
// corvane-graphics.txt, and what the client's log says it renders with.

#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::backend {

// Writes `graphicsApi:{api}` into `<folder>/corvane-graphics.txt` where the player has not
// chosen: not when options.txt prefers opengl or vulkan, not over an API other than `auto`.
// True when the file was written (replaced whole, never half).
std::expected<bool, std::string> set_graphics_api(const std::filesystem::path& folder, std::string_view api);

// The same in the game folder and then in the game home (once when they are one folder); only
// the game folder's errors reach the caller, the game home's are a line on standard error.
// Each folder that changed records the switch with `note`.
std::expected<bool, std::string> apply_graphics_api(const std::filesystem::path& folder,
                                                    const std::filesystem::path& game_home, std::string_view api,
                                                    const std::optional<std::string>& note = std::nullopt);

enum class GraphicsApi { Vulkan, Gl };

// The api of "Corvane renderer: <adapter> (<api>, <device type>)"; none for other lines.
std::optional<std::string> parse_renderer_line(std::string_view line);

// The api the last renderer line names (Vulkan or Gl), none for another api or once the
// first frame was drawn.
std::optional<GraphicsApi> fallback_graphics_api(const std::deque<std::string>& lines);

}  // namespace corvane::backend

namespace corvane::graphics {

// The record in a game folder of the launcher's switch of the graphics API.
inline constexpr std::string_view switch_record_name = "graphics-api-switch.json";

// For the api "dx12" only: writes `<folder>/graphics-api-switch.json` whole, with "from"
// ("auto"), "to" ("dx12"), "note" (null when none) and "time" (RFC 3339, UTC). A failure is
// the line "Corvane launcher: could not record the switch to dx12: {error}" on standard error.
void record_dx12_switch(std::string_view api, const std::optional<std::string>& note,
                        const std::filesystem::path& folder);

}  // namespace corvane::graphics
