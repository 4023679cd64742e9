#include "storage/storage.hpp"

#include <fmt/format.h>

#include "corvane/platform/trash.hpp"

namespace corvane::storage {

std::expected<void, std::string> trash_item(const std::filesystem::path& path, std::string_view name) {
  auto moved = platform::move_to_trash(path);
  if (!moved) return std::unexpected(fmt::format("Could not move {} to the trash: {}", name, moved.error()));
  return {};
}

}  // namespace corvane::storage
