#include "instances/lookup.hpp"

#include <sys/stat.h>

#include "backend/data_location.hpp"
#include "i18n/i18n.hpp"
#include "instances/packs.hpp"
#include "instances/unicode_text.hpp"

namespace corvane::instances {

namespace fs = std::filesystem;

namespace {

const Instance* with_key(const std::vector<Instance>& list, std::string_view key) {
  for (const auto& instance : list)
    if (instance.key == key) return &instance;
  return nullptr;
}

// Without "." and a trailing separator, so paths compare component by component.
fs::path plain(const fs::path& p) {
  auto normal = p.lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

bool same_folder(const fs::path& a, const fs::path& b) { return plain(a) == plain(b); }

}  // namespace

std::string no_longer_available(std::string_view instance) {
  return i18n::format("Instance {instance} is no longer available.", {{"instance", std::string(instance)}});
}

std::expected<Instance, std::string> find_in(const std::vector<Instance>& list, std::string_view name, Match match) {
  const auto wanted = unicode_text::trim(name);
  if (const auto* hit = with_key(list, wanted)) return *hit;
  for (const auto& instance : list)
    if (unicode_text::ascii_equal_ignoring_case(instance.name, wanted)) return instance;
  if (match == Match::loose) {
    for (const auto& instance : list) {
      std::string_view key = instance.key;
      auto colon = key.find(':');
      if ((colon == std::string_view::npos ? key : key.substr(colon + 1)) == wanted) return instance;
    }
  }
  return std::unexpected(fmt::format("No instance {}: corvane-launcher instance list shows them", wanted));
}

std::expected<Instance, std::string> find_by_name(std::string_view name, Match match) {
  return find_in(load_all(), name, match);
}

Instance find_selected_in(const std::vector<Instance>& list, const Settings& settings) {
  if (settings.instance)
    if (const auto* hit = with_key(list, *settings.instance)) return *hit;
  return list.front();
}

Instance selected_in(const Settings& settings) { return find_selected_in(load_all(), settings); }

Instance selected() { return selected_in(settings_file::load()); }

std::expected<Instance, std::string> select(std::string_view name) {
  auto found = find_in(load_all(), name);
  if (!found) return found;
  Settings settings = settings_file::load();
  if (found->kind == InstanceKind::Home)
    settings.instance.reset();
  else
    settings.instance = found->key;
  if (auto saved = settings_file::save(settings); !saved) return std::unexpected(saved.error());
  return found;
}

std::expected<Instance, std::string> find_by_key(std::string_view key) {
  auto list = load_all_checked();
  if (!list) return std::unexpected(list.error());
  if (const auto* hit = with_key(*list, key)) return *hit;
  return std::unexpected(no_longer_available(key));
}

std::expected<Instance, std::string> resolve_instance_for_play(const std::optional<std::string>& name) {
  auto list = load_all_checked();
  if (!list) return std::unexpected(list.error());
  if (name) return find_in(*list, *name);
  auto settings = settings_file::load_checked();
  if (!settings) return std::unexpected(settings.error());
  const std::string key = settings->instance.value_or(std::string(home_key));
  if (const auto* hit = with_key(*list, key)) return *hit;
  return std::unexpected(no_longer_available(key));
}

std::expected<Instance, std::string> instance_for_folder(const fs::path& folder) {
  auto store = read_instance_settings();
  if (!store) return std::unexpected(store.error());
  const auto game_home = data_location::game_home();
  const auto parent = plain(folder).parent_path();
  std::vector<PackEntry> ports, packs;
  if (same_folder(parent, game_home / "ports")) {
    auto port = read_ported_pack(plain(folder));
    if (!port) return std::unexpected(port.error());
    ports.push_back(std::move(*port));
  } else if (same_folder(parent, game_home / "corvane-packs")) {
    auto pack = read_pack_record(plain(folder));
    if (!pack) return std::unexpected(pack.error());
    packs.push_back(shared_pack_entry(std::move(*pack)));
  } else {
    return std::unexpected(no_longer_available(folder.string()));
  }
  return assemble_instances(game_home, {}, *store, ports, packs).back();
}

std::expected<std::optional<fs::path>, std::string> next_pack_folder(const ListingEntry& entry, const fs::path& listed) {
  if (!entry) return std::unexpected(fmt::format("{}: {}", listed.string(), entry.error().message()));
  const auto& path = entry->path();
  std::error_code ec;
  auto kind = fs::status(path, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", path.string(), ec.message()));
  if (kind.type() != fs::file_type::directory) return std::optional<fs::path>();
  const auto record = path / "pack.json";
  struct stat link {};
  if (::lstat(record.c_str(), &link) == 0) return std::optional<fs::path>(path);
  const int error = errno;
  if (error == ENOENT) return std::optional<fs::path>();
  return std::unexpected(fmt::format("{}: {}", record.string(), std::error_code(error, std::system_category()).message()));
}

std::vector<VersionPair> instance_version_pairs(std::map<std::string, Meta> records, const VersionUse& use) {
  std::vector<VersionPair> out;
  for (auto& [key, meta] : records) {
    if (key.find(':') == std::string::npos) continue;
    if (auto pair = use(key, meta)) out.push_back(std::move(*pair));
  }
  return out;
}

}  // namespace corvane::instances

namespace corvane::agents {

std::optional<std::filesystem::path> first_candidate_in_folder(const std::filesystem::path& folder,
                                                               const std::vector<std::string>& names) {
  for (const auto& name : names) {
    auto path = folder / name;
    std::error_code ec;
    auto kind = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(kind) && kind.type() != std::filesystem::file_type::directory) return path;
  }
  return std::nullopt;
}

}  // namespace corvane::agents
