#include "minecraft_versions/minecraft_versions.hpp"

#include <fmt/format.h>

#include "backend/endpoints.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "downloads/downloads.hpp"
#include "mojang/mojang.hpp"
#include "backend/data_location.hpp"

namespace corvane::minecraft_versions {

std::string_view to_string(VersionKind kind) {
  switch (kind) {
    case VersionKind::release: return "release";
    case VersionKind::snapshot: return "snapshot";
    case VersionKind::old_beta: return "old_beta";
    case VersionKind::old_alpha: return "old_alpha";
  }
  return "release";
}

std::filesystem::path kept_copy_path() {
  return data_location::launcher_home() / "minecraft" / "version_manifest_v2.json";
}

std::optional<VersionEntry> read_version_entry(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto type = text("type");
  if (!type) return std::nullopt;
  VersionEntry out;
  if (*type == "release") out.kind = VersionKind::release;
  else if (*type == "snapshot") out.kind = VersionKind::snapshot;
  else if (*type == "old_beta") out.kind = VersionKind::old_beta;
  else if (*type == "old_alpha") out.kind = VersionKind::old_alpha;
  else return std::nullopt;
  auto id = text("id");
  auto url = text("url");
  auto sha1 = text("sha1");
  if (!id || !url || !sha1) return std::nullopt;
  out.id = std::move(*id);
  out.url = std::move(*url);
  out.sha1 = std::move(*sha1);
  out.release_time = text("releaseTime").value_or("");
  return out;
}

std::expected<VersionList, std::string> parse_version_list(std::string_view text) {
  auto document = mojang::parse_json(text);
  if (!document) return std::unexpected("Mojang's version list: " + document.error());
  const auto& root = *document;
  if (!root.is_object()) return std::unexpected("Mojang's version list has no versions");
  auto versions = root.find("versions");
  if (versions == root.end() || !versions->is_array()) return std::unexpected("Mojang's version list has no versions");
  VersionList list;
  list.versions.reserve(versions->size());
  for (const auto& entry : *versions)
    if (auto read = read_version_entry(entry)) list.versions.push_back(std::move(*read));
  if (auto latest = root.find("latest"); latest != root.end() && latest->is_object()) {
    auto text_at = [&](const char* key) {
      auto it = latest->find(key);
      return it != latest->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    list.latest_release = text_at("release");
    list.latest_snapshot = text_at("snapshot");
  }
  return list;
}

std::expected<VersionList, std::string> version_manifest() {
  const auto copy = kept_copy_path();
  std::string fetch_error;
  if (auto engine = downloads::shared_client(); !engine) {
    fetch_error = engine.error();
  } else {
    const auto url = endpoints::url(endpoints::mojang_meta) + "/mc/game/version_manifest_v2.json";
    auto body = downloads::get_bytes(*engine, url, downloads::cancel_flag());
    if (!body) {
      fetch_error = body.error();
    } else if (!text::valid_utf8(*body)) {
      fetch_error = "the answer is not UTF-8 text";
    } else if (auto parsed = parse_version_list(*body); !parsed) {
      fetch_error = parsed.error();
    } else {
      // Only a body that parsed replaces the copy, and never in place.
      std::error_code ignored;
      std::filesystem::create_directories(copy.parent_path(), ignored);
      (void)files::write_atomic(copy, *body);
      return parsed;
    }
  }
  auto kept = files::read(copy, 16 << 20);
  if (!kept || !text::valid_utf8(*kept))
    return std::unexpected("Mojang's version list could not be fetched: " + fetch_error);
  return parse_version_list(*kept);
}

std::expected<VersionEntry, std::string> resolve_name(const VersionList& list, std::string_view name) {
  std::string_view wanted = text::trim(name);
  if (wanted == "latest" || wanted == "release") {
    wanted = list.latest_release;
  } else if (wanted == "snapshot" || wanted == "latest-snapshot") {
    wanted = list.latest_snapshot;
  }
  for (const auto& entry : list.versions) {
    if (entry.id == wanted) return entry;
  }
  return std::unexpected(
      fmt::format("Minecraft has no version {}. `corvane-launcher instance versions` lists them.", name));
}

}  // namespace corvane::minecraft_versions
