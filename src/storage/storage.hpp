#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::storage {

// Moves one listed item (a screenshot, a pack) to the trash; "Could not move {name} to the
// trash: {error}". A failed move leaves the file where it was.
std::expected<void, std::string> trash_item(const std::filesystem::path& path, std::string_view name);

}  // namespace corvane::storage
