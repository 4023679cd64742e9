#include "cli/game_folder.hpp"

#include <fmt/format.h>

#include "corvane/base/text.hpp"
#include "backend/data_location.hpp"

namespace corvane::cli {

std::expected<std::filesystem::path, std::string> instance_game_dir(const std::optional<std::string>& instance) {
  // The built-in instance is the first of every instance list, so it is also the
  // selected one when the settings name no other.
  static constexpr std::string_view kId = "corvane", kName = "Corvane";
  if (instance) {
    const std::string_view wanted = text::trim(*instance);
    if (wanted != kId && text::ascii_lower(wanted) != text::ascii_lower(kName))
      return std::unexpected(fmt::format("No instance {}: corvane-launcher instance list shows them", wanted));
  }
  return data_location::game_home();
}

}  // namespace corvane::cli
