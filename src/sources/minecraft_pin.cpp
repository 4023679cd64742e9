#include <fmt/format.h>

#include "backend/endpoints.hpp"
#include "corvane/base/files.hpp"
#include "sources/sources.hpp"

namespace corvane::sources {

std::optional<MinecraftPin> read_minecraft_pin(const nlohmann::json& research_lock) {
  if (!research_lock.is_object()) return std::nullopt;
  auto it = research_lock.find("minecraft");
  if (it == research_lock.end() || !it->is_object()) return std::nullopt;
  const auto& minecraft = *it;
  auto text = [&](const char* key) -> const std::string* {
    auto found = minecraft.find(key);
    return found != minecraft.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
  };
  const auto* manifest = text("manifest_sha1");
  if (!manifest) return std::nullopt;
  MinecraftPin pin;
  pin.accepted.push_back(*manifest);
  if (auto more = minecraft.find("accepted_manifest_sha1"); more != minecraft.end() && more->is_array()) {
    for (const auto& entry : *more)
      if (entry.is_string()) pin.accepted.push_back(entry.get<std::string>());
  }
  const auto* version = text("version");
  const auto* client = text("client_sha1");
  if (!version || !client) return std::nullopt;
  pin.version = *version;
  pin.client_sha1 = *client;
  return pin;
}

MinecraftPin pin_of_version(std::string version, std::string version_file_sha1) {
  return MinecraftPin{std::move(version), {}, {std::move(version_file_sha1)}};
}

std::string version_file_url(const MinecraftPin& pin) {
  return fmt::format("{}/v1/packages/{}/{}.json", endpoints::url(endpoints::mojang_meta), pin.accepted.front(),
                     pin.version);
}

std::expected<void, std::string> ensure_version_file(const MinecraftPin& pin, const std::filesystem::path& target,
                                                     const Fetcher& fetcher,
                                                     const std::function<void(const std::string&)>& progress) {
  // Both become parts of an address and the version also of file names.
  if (!files::safe_component(pin.version))
    return std::unexpected(fmt::format("The Minecraft version \"{}\" can't be a folder name", pin.version));
  if (pin.accepted.empty() || !files::safe_component(pin.accepted.front()))
    return std::unexpected(fmt::format("The {} version file has no usable digest", pin.version));
  if (auto present = file_sha1(target)) {
    for (const auto& digest : pin.accepted)
      if (*present == digest) return {};
  }
  if (progress) progress(fmt::format("Downloading the {} version file from Mojang", pin.version));
  const auto url = version_file_url(pin);
  auto bytes = fetch_pinned(fetcher, url, pin.accepted.front());
  if (!bytes) return std::unexpected(fmt::format("Mojang's {} version file {}", pin.version, bytes.error()));
  return write_file(target, *bytes);
}

}  // namespace corvane::sources
