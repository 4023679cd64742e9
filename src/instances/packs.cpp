#include "instances/packs.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "backend/data_location.hpp"
#include "corvane/base/text.hpp"
#include "instances/lookup.hpp"
#include "instances/slugs.hpp"

namespace corvane::instances {
namespace {

namespace fs = std::filesystem;

std::string error_text(const std::error_code& ec) { return ec.message(); }

// The entries of a folder in the order the file system gives; a folder that cannot be
// opened gives none. A failure while listing is handed over as an error entry and ends it.
template <class Visit>
void each_entry(const fs::path& folder, Visit&& visit) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (!visit(ListingEntry(*it))) return;
  }
  if (ec) visit(ListingEntry(std::unexpect, ec));
}

// The pack folders of `folder`, read by `read`: leniently (errors passed over) or strictly
// (the first error ends the walk).
template <class T, class Read>
std::expected<std::vector<T>, std::string> walk_packs(const fs::path& folder, Read read, bool strict) {
  std::vector<T> out;
  std::optional<std::string> failure;
  each_entry(folder, [&](const ListingEntry& entry) {
    auto path = next_pack_folder(entry, folder);
    if (!path) {
      if (strict) failure = path.error();
      return !strict;
    }
    if (!*path) return true;
    auto record = read(**path);
    if (!record) {
      if (strict) failure = record.error();
      return !strict;
    }
    out.push_back(std::move(*record));
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

// Full Unicode lower case, as names are compared for sorting.
std::string unicode_lower(std::string_view text) {
  auto folded = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  folded.toLower(icu::Locale::getRoot());
  std::string out;
  folded.toUTF8String(out);
  return out;
}

std::string lossy_name(const fs::path& folder) {
  // "a/b/" has an empty file name; its name is still "b".
  auto name = folder.filename();
  if (name.empty()) name = folder.parent_path().filename();
  return text::lossy_utf8(name.string());
}

}  // namespace

fs::path ports_dir() { return data_location::game_home() / "ports"; }
fs::path shared_packs_folder() { return data_location::game_home() / "corvane-packs"; }
fs::path game_dir_of(const fs::path& pack_folder) { return pack_folder / "home"; }

std::expected<fs::path, std::string> pack_folder_in(const fs::path& parent, std::string_view name) {
  auto component = files::safe_component(name);
  if (!component) return std::unexpected(component.error());
  return parent / *component;
}

std::expected<std::string, files::ReadError> read_capped(const fs::path& path, std::uint64_t limit) {
  auto bytes = files::read_raw(path, limit);
  if (!bytes && bytes.error().kind == files::ReadError::Kind::too_large)
    return std::unexpected(files::ReadError{files::ReadError::Kind::too_large, EINVAL, "file too large"});
  return bytes;
}

std::expected<std::vector<fs::directory_entry>, std::string> read_folder_or_empty(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    std::error_code link_ec;
    bool is_link = fs::is_symlink(fs::symlink_status(folder, link_ec));
    if (ec == std::errc::no_such_file_or_directory && !is_link) return std::vector<fs::directory_entry>{};
    return std::unexpected(fmt::format("{}: {}", folder.string(), error_text(ec)));
  }
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), error_text(ec)));
  return entries;
}

std::expected<Installed, std::string> parse_pack_record(std::string_view bytes) {
  return json::parse_strict<Installed>(bytes);
}

std::expected<Installed, std::string> read_pack_record(const fs::path& folder) {
  auto path = folder / "pack.json";
  auto record = read_json_file<Installed>(path, parse_pack_record);
  if (!record) return record;
  // The id names the pack's folder and its instance key: a record whose id could lead a
  // path out of corvane-packs is not a record this launcher wrote.
  if (auto id = files::safe_component(record->id); !id)
    return std::unexpected(fmt::format("{}: {}", path.string(), id.error()));
  record->folder = folder;
  return record;
}

std::expected<void, std::string> write_pack_record(const Installed& record, const fs::path& folder) {
  auto path = folder / "pack.json";
  return files::write_atomic(path, json::RecordOf<Installed>::get().dump(record));
}

bool pack_folder_holds_record(const fs::path& folder) { return read_pack_record(folder).has_value(); }

std::expected<PortedPackEntry, std::string> read_ported_pack(const fs::path& folder) {
  auto pack = read_json_file<port_pack::Pack>(folder / "pack.json", port_pack::parse_pack);
  if (!pack) return std::unexpected(pack.error());
  PortedPackEntry entry;
  entry.id = lossy_name(folder);
  entry.name = pack->name.empty() ? entry.id : std::move(pack->name);
  entry.folder = folder;
  return entry;
}

std::vector<PortedPackEntry> ported_packs_of(const fs::path& folder) {
  return *walk_packs<PortedPackEntry>(folder, read_ported_pack, false);
}

std::vector<Installed> sorted_folder_entries(const fs::path& folder) {
  auto records = *walk_packs<Installed>(folder, read_pack_record, false);
  std::vector<std::pair<std::string, Installed>> keyed;
  keyed.reserve(records.size());
  for (auto& record : records) keyed.emplace_back(unicode_lower(record.name), std::move(record));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Installed> out;
  out.reserve(keyed.size());
  for (auto& [key, record] : keyed) out.push_back(std::move(record));
  return out;
}

std::vector<Installed> pack_records_in(const std::vector<fs::path>& folders) {
  std::vector<Installed> out;
  for (const auto& folder : folders) {
    auto records = *walk_packs<Installed>(folder, read_pack_record, false);
    std::move(records.begin(), records.end(), std::back_inserter(out));
  }
  return out;
}

std::expected<std::vector<PortedPackEntry>, std::string> collect_ports(const fs::path& folder) {
  return walk_packs<PortedPackEntry>(folder, read_ported_pack, true);
}

std::expected<std::vector<Installed>, std::string> collect_packs(const fs::path& folder) {
  return walk_packs<Installed>(folder, read_pack_record, true);
}

std::expected<std::vector<PortedPackEntry>, std::string> folder_entries(const fs::path& folder) {
  auto entries = read_folder_or_empty(folder);
  if (!entries) return std::unexpected(entries.error());
  std::vector<PortedPackEntry> out;
  for (const auto& entry : *entries) {
    std::error_code ec;
    auto status = fs::symlink_status(entry.path(), ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", entry.path().string(), error_text(ec)));
    if (!fs::is_directory(status)) continue;
    auto record = entry.path() / "pack.json";
    (void)fs::symlink_status(record, ec);
    if (ec == std::errc::no_such_file_or_directory) continue;
    if (ec) return std::unexpected(fmt::format("{}: {}", record.string(), error_text(ec)));
    auto pack = read_ported_pack(entry.path());
    if (!pack) return std::unexpected(pack.error());
    out.push_back(std::move(*pack));
  }
  return out;
}

std::vector<Installed> shared_pack_files() { return sorted_folder_entries(shared_packs_folder()); }

std::vector<PackEntry> ported_pack_entries(const fs::path& game_home) { return ported_packs_of(game_home / "ports"); }

std::vector<PackEntry> shared_pack_entries(const fs::path& game_home) {
  auto records = sorted_folder_entries(game_home / "corvane-packs");
  std::vector<PackEntry> out;
  out.reserve(records.size());
  for (auto& record : records) out.push_back(shared_pack_entry(std::move(record)));
  return out;
}

PackEntry shared_pack_entry(Installed record) {
  PackEntry entry;
  entry.id = std::move(record.id);
  entry.name = record.name.empty() ? entry.id : std::move(record.name);
  entry.folder = std::move(record.folder);
  return entry;
}

Instance pack_folder_entry(const Store& store, Installed record) {
  return pack_folder_entry(store, shared_pack_entry(std::move(record)));
}

void append_pack_entries(const Store& store, std::vector<Installed> records, std::vector<Instance>& list) {
  for (auto& record : records) list.push_back(pack_folder_entry(store, std::move(record)));
}

namespace {

// collect_packs, with a folder that exists but cannot be listed as the error.
std::expected<std::vector<Installed>, std::string> strict_pack_records(const fs::path& folder) {
  if (auto listed = read_folder_or_empty(folder); !listed) return std::unexpected(listed.error());
  return collect_packs(folder);
}

}  // namespace

std::expected<std::vector<Instance>, std::string> instance_list_strict(const fs::path& game_home, const Store& store) {
  auto folders = list_instance_folders(game_home);
  if (!folders) return std::unexpected(folders.error());
  auto ports = folder_entries(game_home / "ports");
  if (!ports) return std::unexpected(ports.error());
  auto packs = strict_pack_records(game_home / "corvane-packs");
  if (!packs) return std::unexpected(packs.error());
  auto list = assemble_instances(game_home, folders->value_or(std::vector<std::string>{}), store, *ports, {});
  append_pack_entries(store, std::move(*packs), list);
  sort_instances(list);
  return list;
}

std::vector<fs::path> carried_content_mods(const fs::path& folder) {
  std::vector<fs::path> out;
  each_entry(folder / "mods", [&](const ListingEntry& entry) {
    if (!entry) return false;
    auto carry = entry->path() / "carry";
    std::error_code ec;
    if (fs::exists(carry / "corvane-mod.toml", ec)) out.push_back(std::move(carry));
    return true;
  });
  std::stable_sort(out.begin(), out.end());
  return out;
}

std::expected<PortedPack, std::string> import_and_port_pack(const fs::path& folder) {
  auto pack = read_json_file<port_pack::Pack>(folder / "pack.json", port_pack::parse_pack);
  if (!pack) return std::unexpected(pack.error());
  PortedPack out;
  out.folder_name = lossy_name(folder);
  out.display_name = pack->name.empty() ? out.folder_name : pack->name;
  out.folder = folder;
  out.pack = std::move(*pack);

  std::vector<std::string> notes;
  auto note_unavailable = [&](const std::map<std::string, port_pack::Outcome>& files) {
    for (const auto& [file, outcome] : files)
      if (outcome.state != port_pack::StagingState::available)
        notes.push_back(fmt::format("{}: {}: {}", file, port_pack::display_name(outcome.state), outcome.detail));
  };
  note_unavailable(port_pack::read_resourcepacks_record(folder));
  auto profile =
      read_json_file<port_pack::Report>(folder / "profile-resourcepacks.json", port_pack::parse_staging_report);
  if (profile) note_unavailable(profile->files);
  std::sort(notes.begin(), notes.end());
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  out.notes = std::move(notes);

  auto coverage = read_json_file<std::vector<port_pack::Row>>(folder / "coverage.json", port_pack::parse_coverage);
  if (coverage) out.coverage = std::move(*coverage);
  auto inventory =
      read_json_file<std::vector<port_pack::Record>>(folder / "inventory.json", port_pack::parse_inventory);
  if (inventory) {
    auto keys = old_layout_keys(out.coverage);
    std::set<std::string_view> old_layout(keys.begin(), keys.end());
    for (const auto& record : *inventory)
      if (record.class_ == "content" && record.tier == "data" && !old_layout.contains(record.key)) ++out.ready_content;
  }
  return out;
}

void stage_resource_packs(const fs::path& pack_folder) {
  auto report = port_pack::stage_profile_resource_packs(pack_folder, game_dir_of(pack_folder));
  if (report) {
    const fs::path path = pack_folder / "profile-resourcepacks.json";
    auto written = files::write_atomic_raw(path, port_pack::staging_report_json(*report));
    if (written) return;
    report = std::unexpected(fmt::format("{}: {}", path.string(), std::generic_category().message(written.error())));
  }
  std::fprintf(stderr, "resource packs not installed: %s\n", report.error().c_str());
}

}  // namespace corvane::instances

namespace corvane::json {

const Record<instances::Installed>& RecordOf<instances::Installed>::get() {
  using I = instances::Installed;
  static const auto record = Record<I>({.name = "Installed"})
                                 .required("id", &I::id)
                                 .required("name", &I::name)
                                 .required("version", &I::version)
                                 .required("sha256", &I::sha256)
                                 .required("mods", &I::mods);
  return record;
}

}  // namespace corvane::json
