#include "port_pack/curseforge_instance.hpp"

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"

namespace corvane::port_pack {

namespace {

// Instance files are small; anything past this is not one.
constexpr std::uint64_t json_limit = 16 << 20;

std::string text_at(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::pair<std::string, std::string> split_first_dash(const std::string& id) {
  const auto dash = id.find('-');
  if (dash == std::string::npos) return {id, {}};
  return {id.substr(0, dash), id.substr(dash + 1)};
}

}  // namespace

std::optional<nlohmann::json> read_json_file_quietly(const std::filesystem::path& folder, std::string_view name) {
  auto bytes = files::read(folder / std::string(name), json_limit);
  if (!bytes || !text::valid_utf8(*bytes)) return std::nullopt;
  std::string_view text = *bytes;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<LoaderInfo> read_curseforge_instance(const std::filesystem::path& folder) {
  if (auto instance = read_json_file_quietly(folder, "minecraftinstance.json")) {
    LoaderInfo info;
    info.minecraft = text_at(*instance, "gameVersion");
    if (!info.minecraft.empty()) {
      std::string rest;
      const auto base = instance->find("baseModLoader");
      std::tie(info.loader, rest) = split_first_dash(base != instance->end() ? text_at(*base, "name") : "");
      // "fabric-0.15.11-1.20.1" names the game version after the loader's.
      const std::string suffix = "-" + info.minecraft;
      if (rest.size() > info.minecraft.size() && rest.ends_with(suffix)) rest.resize(rest.size() - suffix.size());
      info.loader_version = std::move(rest);
      return info;
    }
  }
  auto manifest = read_json_file_quietly(folder, "manifest.json");
  if (!manifest || !manifest->is_object()) return std::nullopt;
  const auto minecraft = manifest->find("minecraft");
  if (minecraft == manifest->end()) return std::nullopt;
  LoaderInfo info;
  info.minecraft = text_at(*minecraft, "version");
  if (info.minecraft.empty()) return std::nullopt;
  if (auto loaders = minecraft->find("modLoaders"); loaders != minecraft->end() && loaders->is_array()) {
    for (const auto& element : *loaders) {
      const auto primary = element.is_object() ? element.find("primary") : element.end();
      if (element.is_object() && primary != element.end() && primary->is_boolean() && !primary->get<bool>()) continue;
      std::tie(info.loader, info.loader_version) = split_first_dash(text_at(element, "id"));
      break;
    }
  }
  return info;
}

}  // namespace corvane::port_pack
