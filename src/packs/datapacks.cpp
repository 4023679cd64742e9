#include "packs/datapacks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "packs/archive.hpp"
#include "packs/packs.hpp"
#include "storage/storage.hpp"

namespace corvane::datapacks {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace {

fs::path datapacks_json(const fs::path& world) { return world / "datapacks.json"; }

std::string id_of(std::string_view name) { return fmt::format("file/{}", name); }

bool copy_into(const fs::path& source, const fs::path& target, int& err) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return err = errno, false;
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    err = errno;
    ::close(in);
    return false;
  }
  char buffer[65536];
  err = 0;
  for (;;) {
    auto got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      err = errno;
      break;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got && !err;) {
      auto put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0)
        err = errno;
      else
        done += put;
    }
    if (err) break;
  }
  if (!err && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  if (err) ::unlink(target.c_str());
  return err == 0;
}

std::string candidate(const fs::path& file_name, std::uint32_t n) {
  if (n < 2) return file_name.string();
  return fmt::format("{} ({}).zip", file_name.stem().string(), n);
}

constexpr std::array<std::string_view, 14> worldgen_kinds{"biome",
                                                          "block_state_provider",
                                                          "carver",
                                                          "feature",
                                                          "density_function",
                                                          "material_condition",
                                                          "material_rule",
                                                          "noise",
                                                          "noise_settings",
                                                          "placed_feature",
                                                          "processor_list",
                                                          "structure",
                                                          "structure_set",
                                                          "template_pool"};

constexpr std::array<std::string_view, 25> read_kinds{
    "recipe",         "dialog",         "function",        "worldgen",        "item tag",
    "predicate",      "trade_set",      "dimension",       "structure",       "block tag",
    "fluid tag",      "biome tag",      "loot_table",      "dialog tag",      "advancement",
    "damage_type",    "function tag",   "item_modifier",   "recipe_filter",   "villager_trade",
    "dimension_type", "instrument tag", "enchantment tag", "entity_type tag", "damage_type tag"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::optional<DataPack> pack_entry(const fs::path& entry, const std::vector<std::string>& disabled) {
  auto name = packs::utf8_name(entry);
  if (!name) return std::nullopt;
  std::error_code ec;
  const auto status = fs::status(entry, ec);
  const bool qualifies =
      fs::is_directory(status) || (fs::is_regular_file(status) && text::ascii_lower(*name).ends_with(".zip"));
  if (!qualifies) return std::nullopt;
  auto meta = packs::read_pack_entry(entry, "pack.mcmeta");
  if (!meta) return std::nullopt;
  auto parsed = packs::parse_outside_json<Json>(*meta);
  if (!parsed) return std::nullopt;
  DataPack pack;
  pack.name = *name;
  pack.path = entry;
  pack.enabled = std::find(disabled.begin(), disabled.end(), id_of(*name)) == disabled.end();
  Json description;
  if (parsed->is_object())
    if (auto p = parsed->find("pack"); p != parsed->end() && p->is_object())
      if (auto d = p->find("description"); d != p->end()) description = *d;
  pack.description = packs::pack_description(description);
  return pack;
}

OrderedJson read_datapacks_json(const fs::path& world) {
  auto bytes = files::read_raw(datapacks_json(world), packs::read_limit);
  if (!bytes) return OrderedJson::object();
  auto parsed = packs::parse_outside_json<OrderedJson>(*bytes);
  if (!parsed || !parsed->is_object()) return OrderedJson::object();
  return std::move(*parsed);
}

std::vector<DataPack> list_for_world(const fs::path& world) {
  std::vector<std::string> disabled;
  const auto record = read_datapacks_json(world);
  if (auto it = record.find("disabled"); it != record.end() && it->is_array())
    for (const auto& element : *it)
      if (element.is_string()) disabled.push_back(element.get<std::string>());
  std::vector<std::pair<std::string, DataPack>> keyed;
  std::error_code ec;
  for (fs::directory_iterator it(world / "datapacks", ec), end; !ec && it != end; it.increment(ec))
    if (auto pack = pack_entry(it->path(), disabled))
      keyed.emplace_back(packs::unicode_lower(pack->name), std::move(*pack));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<DataPack> out;
  for (auto& [key, pack] : keyed) out.push_back(std::move(pack));
  return out;
}

std::expected<DataPack, std::string> find_data_pack(const fs::path& world, std::string_view name) {
  const std::string with_zip = fmt::format("{}.zip", name);
  for (auto& pack : list_for_world(world))
    if (pack.name == name || pack.name == with_zip) return std::move(pack);
  return std::unexpected(fmt::format("No data pack {} in {}", name, (world / "datapacks").string()));
}

std::expected<void, std::string> update_datapacks_file(const fs::path& world, std::string_view name) {
  auto record = read_datapacks_json(world);
  const std::string id = id_of(name);
  bool removed = false;
  for (const char* key : {"enabled", "disabled"}) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_array()) continue;
    OrderedJson kept = OrderedJson::array();
    for (auto& element : *it) {
      if (element.is_string() && element.get_ref<const std::string&>() == id)
        removed = true;
      else
        kept.push_back(std::move(element));
    }
    *it = std::move(kept);
  }
  if (!removed) return {};
  const fs::path path = datapacks_json(world);
  if (auto written = files::write_atomic(path, record.dump(2)); !written)
    return std::unexpected(fmt::format("{}: {}", path.string(), written.error()));
  return {};
}

std::expected<void, std::string> remove_data_pack(const fs::path& world, const DataPack& pack) {
  if (auto trashed = storage::trash_item(pack.path, pack.name); !trashed) return trashed;
  return update_datapacks_file(world, pack.name);
}

std::expected<DataPack, std::string> install_pack(const fs::path& world, const fs::path& file) {
  const fs::path file_name = file.filename();
  const std::string name = text::lossy_utf8(file_name.native());
  auto archive = packs::Archive::open(file);
  if (!archive) return std::unexpected(fmt::format("{}: {}", file.string(), archive.error()));
  if (!archive->has("pack.mcmeta"))
    return std::unexpected(fmt::format("{} is not a pack: it has no pack.mcmeta.", name));
  auto names = archive->names();
  if (!names) return std::unexpected(fmt::format("{} has an entry whose name can't be read: {}", name, names.error()));
  if (std::none_of(names->begin(), names->end(), [](const std::string& n) { return n.starts_with("data/"); }))
    return std::unexpected(fmt::format("{} has no data folder: it is a resource pack, not a data pack.", name));
  const fs::path folder = world / "datapacks";
  // Checked before the copy: a pack the list would leave out is never copied in.
  auto meta = archive->read("pack.mcmeta", packs::read_limit);
  if (!meta || !packs::parse_outside_json<Json>(*meta))
    return std::unexpected(fmt::format("{} is not a data pack the game reads", (folder / file_name).string()));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  for (std::uint32_t n = 1;; ++n) {
    const fs::path target = folder / candidate(file_name, n);
    int err = 0;
    if (!copy_into(file, target, err)) {
      if (err == EEXIST) continue;
      return std::unexpected(fmt::format("Could not copy {}: {}", file.string(), std::strerror(err)));
    }
    (void)files::sync_folder(folder);
    const std::string stored = target.filename().string();
    auto undo = [&](std::string message) -> std::expected<DataPack, std::string> {
      ::unlink(target.c_str());
      return std::unexpected(std::move(message));
    };
    if (auto updated = update_datapacks_file(world, stored); !updated) return undo(updated.error());
    for (auto& pack : list_for_world(world))
      if (pack.name == stored) return std::move(pack);
    return undo(fmt::format("{} is not a data pack the game reads", target.string()));
  }
}

std::expected<PackKinds, std::string> count_kinds(const fs::path& file) {
  auto archive = packs::Archive::open(file);
  if (!archive) return std::unexpected(fmt::format("{}: {}", file.string(), archive.error()));
  auto names = archive->names();
  if (!names) return std::unexpected(fmt::format("{}: {}", file.string(), names.error()));
  std::map<std::string, std::uint64_t> counts;
  for (const auto& entry : *names) {
    if (entry.ends_with('/')) continue;
    const auto parts = text::split(entry, '/');
    const std::size_t n = parts.size();
    if (n < 4 || parts[0] != "data") continue;
    std::string kind;
    if (n >= 6 && parts[2] == "tags" && parts[3] == "worldgen")
      kind = fmt::format("{} tag", parts[4]);
    else if (n >= 5 && parts[2] == "worldgen")
      kind = among(worldgen_kinds, parts[3]) ? std::string("worldgen") : fmt::format("worldgen {}", parts[3]);
    else if (n >= 5 && parts[2] == "tags")
      kind = fmt::format("{} tag", parts[3]);
    else
      kind = std::string(parts[2]);
    ++counts[kind];
  }
  PackKinds out;
  for (auto& [kind, count] : counts) (among(read_kinds, kind) ? out.read : out.unread).push_back({kind, count});
  return out;
}

}  // namespace corvane::datapacks
