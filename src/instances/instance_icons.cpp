#include "instances/instance_icons.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"

namespace corvane::instance_icons {

namespace {

bool texture_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

std::expected<instances::Icon, std::string> parse_icon_text(std::string_view text) {
  auto trimmed = text::trim(text);
  if (!trimmed.empty() && trimmed.front() != '#' && std::ranges::all_of(trimmed, texture_char)) {
    return instances::Icon{instances::Icon::Variant::texture, std::string(trimmed)};
  }
  if (trimmed.size() == 7 && trimmed.front() == '#' && text::all_hex(trimmed.substr(1), text::HexCase::any)) {
    return instances::Icon{instances::Icon::Variant::colour, text::ascii_lower(trimmed)};
  }
  return std::unexpected(fmt::format("{}: give a block or item name (grass_block) or a colour (#3fa7d6)", trimmed));
}

std::optional<std::filesystem::path> texture_file(const instances::Icon& icon,
                                                  const std::filesystem::path& game_folder) {
  if (icon.variant != instances::Icon::Variant::texture) return std::nullopt;
  // The name comes from instances.json, which anybody may edit: one file name, never a path.
  auto name = files::safe_component(icon.text + ".png");
  if (!name) return std::nullopt;
  auto textures = game_folder / "assets" / "minecraft" / "textures";
  for (const char* kind : {"block", "item"}) {
    std::error_code ec;
    auto candidate = textures / kind / *name;
    if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace corvane::instance_icons
