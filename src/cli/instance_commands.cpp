#include "cli/instance_commands.hpp"

#include <fmt/format.h>
#include <limits>

#include "corvane/base/text.hpp"
#include "worlds/white_space.hpp"

namespace corvane::cli {

std::expected<std::optional<std::array<std::uint32_t, 2>>, std::string> parse_window_size(std::string_view typed) {
  const std::string_view text = worlds::trim_white_space(typed);
  const auto refused = [&] { return std::unexpected(fmt::format("{} isn't a window size: 1280x720, or default.", text)); };
  if (text::ascii_lower(text) == "default") return std::nullopt;
  std::size_t at = std::string_view::npos, length = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto step = text::decode_utf8(text.substr(i));
    if (step.code_point == 'x' || step.code_point == 'X' || step.code_point == U'\u00D7') {
      at = i;
      length = step.length;
      break;
    }
    i += step.length;
  }
  if (at == std::string_view::npos) return refused();
  const auto side = [](std::string_view half) -> std::optional<std::uint32_t> {
    auto value = text::parse_u64(worlds::trim_white_space(half));
    if (!value || *value < 1 || *value > 16384) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
  };
  const auto width = side(text.substr(0, at)), height = side(text.substr(at + length));
  if (!width || !height) return refused();
  return std::array<std::uint32_t, 2>{*width, *height};
}

CommandResult run_instance(const CliCommand::Instance&, bool) {
  return CommandResult::fail("`instance` is not built yet.");
}

}  // namespace corvane::cli
