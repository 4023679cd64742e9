#include "instances/store_packs.hpp"

#include <algorithm>

#include "corvane/base/files.hpp"
#include "corvane/base/json_record.hpp"
#include "corvane/base/text.hpp"

namespace corvane::instances::store_packs {

namespace {

constexpr std::uint64_t pack_record_limit = 4ull << 20;

std::expected<json::Json, std::string> read_pack_json(const std::filesystem::path& folder) {
  const auto path = folder / "pack.json";
  auto text = files::read(path, pack_record_limit);
  if (!text) return std::unexpected(text.error());
  auto value = json::parse_strict<json::Json>(*text);
  if (!value) return std::unexpected(fmt::format("{}: {}", path.string(), value.error()));
  if (!value->is_object()) return std::unexpected(fmt::format("{}: expected a JSON object", path.string()));
  return value;
}

std::string text_member(const json::Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The sub-folders (links to folders included) holding a pack.json, by folder name.
std::vector<std::filesystem::path> pack_folders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code kind;
    if (!it->is_directory(kind)) continue;
    if (std::filesystem::symlink_status(it->path() / "pack.json", kind).type() == std::filesystem::file_type::not_found)
      continue;
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

template <class Read>
std::vector<PackEntry> list(const std::filesystem::path& folder, Read read) {
  std::vector<PackEntry> out;
  for (const auto& path : pack_folders(folder))
    if (auto entry = read(path)) out.push_back(std::move(*entry));
  return out;
}

}  // namespace

std::expected<PackEntry, std::string> read_port(const std::filesystem::path& folder) {
  auto record = read_pack_json(folder);
  if (!record) return std::unexpected(record.error());
  PackEntry entry;
  entry.id = text::lossy_utf8(folder.filename().string());
  entry.name = text_member(*record, "name");
  if (entry.name.empty()) entry.name = entry.id;
  entry.folder = folder;
  return entry;
}

std::expected<PackEntry, std::string> read_shared(const std::filesystem::path& folder) {
  auto record = read_pack_json(folder);
  if (!record) return std::unexpected(record.error());
  PackEntry entry;
  entry.id = text_member(*record, "id");
  if (entry.id.empty()) return std::unexpected(fmt::format("{}: missing field `id`", (folder / "pack.json").string()));
  entry.name = text_member(*record, "name");
  if (entry.name.empty()) entry.name = entry.id;
  entry.folder = folder;
  return entry;
}

std::vector<PackEntry> list_ports(const std::filesystem::path& game_home) {
  return list(game_home / "ports", read_port);
}

std::vector<PackEntry> list_shared(const std::filesystem::path& game_home) {
  return list(game_home / "corvane-packs", read_shared);
}

}  // namespace corvane::instances::store_packs
