#include "cli/game_folder.hpp"

#include "instances/lookup.hpp"

namespace corvane::cli {

std::expected<std::filesystem::path, std::string> instance_game_dir(const std::optional<std::string>& instance) {
  if (!instance) return instances::selected().game_folder;
  auto found = instances::find_by_name(*instance);
  if (!found) return std::unexpected(found.error());
  return found->game_folder;
}

}  // namespace corvane::cli
