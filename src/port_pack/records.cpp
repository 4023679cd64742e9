#include <fmt/format.h>

#include <utility>

#include "corvane/base/files.hpp"
#include "port_pack/port_pack.hpp"

namespace corvane::port_pack {
namespace {

constexpr json::UnitNames<StagingState, 5> staging_names{{{{StagingState::available, "available"},
                                                           {StagingState::missing, "missing"},
                                                           {StagingState::failed, "failed"},
                                                           {StagingState::conflict, "conflict"},
                                                           {StagingState::unsupported, "unsupported"}}}};

constexpr json::UnitNames<CoverageStatus, 4> coverage_names{{{{CoverageStatus::ported, "ported"},
                                                              {CoverageStatus::partial, "partial"},
                                                              {CoverageStatus::not_yet, "not-yet"},
                                                              {CoverageStatus::not_needed, "not-needed"}}}};

}  // namespace

std::string_view to_string(StagingState state) { return staging_names.name(state); }

std::string_view display_name(StagingState state) {
  switch (state) {
    case StagingState::available: return "Available";
    case StagingState::missing: return "Missing";
    case StagingState::failed: return "Failed";
    case StagingState::conflict: return "Conflict";
    case StagingState::unsupported: return "Unsupported";
  }
  return "Available";
}

std::string_view to_string(CoverageStatus status) { return coverage_names.name(status); }

std::expected<Pack, std::string> parse_pack(std::string_view bytes) { return json::parse_strict<Pack>(bytes); }

std::expected<std::optional<JarInfo>, std::string> read_jar_info(json::Reader& reader) {
  return json::read<std::optional<JarInfo>>(reader);
}

std::expected<Report, std::string> parse_staging_report(std::string_view bytes) {
  return json::parse_strict<Report>(bytes);
}

std::string staging_report_json(const Report& report) { return json::RecordOf<Report>::get().dump(report); }

std::map<std::string, Outcome> read_resourcepacks_record(const std::filesystem::path& pack_folder) {
  // Resource packs are small records; the cap only keeps a damaged file from filling memory.
  auto report = json::read_file_strict<Report>(pack_folder / "resourcepacks.json", 64ull << 20);
  if (!report) return {};
  return std::move(report->files);
}

std::expected<std::vector<Row>, std::string> parse_coverage(std::string_view bytes) {
  return json::parse_strict<std::vector<Row>>(bytes);
}

std::expected<std::vector<Record>, std::string> parse_inventory(std::string_view bytes) {
  return json::parse_strict<std::vector<Record>>(bytes);
}

std::expected<std::filesystem::path, std::string> checked_relative_path(std::string_view text) {
  auto refuse = [&](std::string_view why) {
    return std::unexpected(fmt::format("The path \"{}\" cannot be used inside a pack: {}.", text, why));
  };
  if (text.empty()) return refuse("it is empty");
  if (text.front() == '/') return refuse("it is absolute");
  if (text.find('\\') != std::string_view::npos) return refuse("it contains a backslash");
  std::filesystem::path out;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find('/', start);
    auto segment = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    auto component = files::safe_component(segment);
    if (!component) return std::unexpected(component.error());
    out /= *component;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace corvane::port_pack

namespace corvane::json {

using namespace corvane::port_pack;

const Record<PackFile>& RecordOf<PackFile>::get() {
  using W = Written;
  static const auto record = Record<PackFile>({.name = "PackFile"})
                                 .required("path", &PackFile::path)
                                 .field("sha1", &PackFile::sha1, W::when_set)
                                 .required("client", &PackFile::client)
                                 .required("server", &PackFile::server)
                                 .field("downloads", &PackFile::downloads, W::when_not_empty)
                                 .field("curseforge", &PackFile::curseforge, W::when_set)
                                 .field("mod_id", &PackFile::mod_id, W::when_set)
                                 .field("name", &PackFile::name, W::when_set)
                                 .field("version", &PackFile::version, W::when_set)
                                 .field("jar", &PackFile::jar, W::when_set);
  return record;
}

const Record<Pack>& RecordOf<Pack>::get() {
  static const auto record = Record<Pack>({.name = "Pack"})
                                 .required("name", &Pack::name)
                                 .required("format", &Pack::format)
                                 .required("minecraft", &Pack::minecraft)
                                 .required("loader", &Pack::loader)
                                 .required("loader_version", &Pack::loader_version)
                                 .required("files", &Pack::files)
                                 .required("overrides", &Pack::overrides)
                                 // Left out when 0, so it needs its own writer; the value is read as any count.
                                 .custom(
                                     "curseforge_files",
                                     [](const Json& j, Pack& out) -> std::expected<void, std::string> {
                                       auto value = decode<std::uint64_t>(j);
                                       if (!value) return std::unexpected(value.error());
                                       out.curseforge_files = *value;
                                       return {};
                                     },
                                     [](const Pack& in) -> std::optional<OrderedJson> {
                                       if (in.curseforge_files == 0) return std::nullopt;
                                       return OrderedJson(in.curseforge_files);
                                     });
  return record;
}

const Record<Census>& RecordOf<Census>::get() {
  static const auto record = Record<Census>({.name = "Census"})
                                 .required("blockstates", &Census::blockstates)
                                 .required("item_models", &Census::item_models)
                                 .required("recipes", &Census::recipes)
                                 .required("loot_tables", &Census::loot_tables)
                                 .required("tags", &Census::tags)
                                 .required("worldgen", &Census::worldgen)
                                 .required("structures", &Census::structures)
                                 .required("languages", &Census::languages)
                                 .required("textures", &Census::textures)
                                 .required("sounds", &Census::sounds)
                                 .required("classes", &Census::classes)
                                 .required("mixin_configs", &Census::mixin_configs)
                                 .field("data_files", &Census::data_files)
                                 .field("pack_mcmeta", &Census::pack_mcmeta);
  return record;
}

const Record<JarInfo>& RecordOf<JarInfo>::get() {
  static const auto record = Record<JarInfo>({.name = "JarInfo"})
                                 .required("mod_id", &JarInfo::mod_id)
                                 .required("name", &JarInfo::name)
                                 .required("version", &JarInfo::version)
                                 .required("license", &JarInfo::license)
                                 .required("depends", &JarInfo::depends)
                                 .required("census", &JarInfo::census);
  return record;
}

std::expected<StagingState, std::string> Codec<StagingState>::decode(const Json& j) { return staging_names.read(j); }
OrderedJson Codec<StagingState>::encode(const StagingState& v) { return std::string(to_string(v)); }

const Record<Outcome>& RecordOf<Outcome>::get() {
  static const auto record =
      Record<Outcome>({.name = "Outcome"}).required("state", &Outcome::state).required("detail", &Outcome::detail);
  return record;
}

const Record<Report>& RecordOf<Report>::get() {
  static const auto record = Record<Report>({.name = "Report"}).required("files", &Report::files);
  return record;
}

std::expected<CoverageStatus, std::string> Codec<CoverageStatus>::decode(const Json& j) {
  return coverage_names.read(j);
}
OrderedJson Codec<CoverageStatus>::encode(const CoverageStatus& v) { return std::string(to_string(v)); }

const Record<Row>& RecordOf<Row>::get() {
  static const auto record = Record<Row>({.name = "Row"})
                                 .required("key", &Row::key)
                                 .required("name", &Row::name)
                                 .required("class", &Row::class_)
                                 .required("tier", &Row::tier)
                                 .required("license", &Row::license)
                                 .required("license_kind", &Row::license_kind)
                                 .required("status", &Row::status)
                                 .required("reason", &Row::reason)
                                 .field("plain", &Row::plain)
                                 .field("waiting", &Row::waiting)
                                 .field("old_layout", &Row::old_layout);
  return record;
}

const Record<port_pack::Record>& RecordOf<port_pack::Record>::get() {
  using R = port_pack::Record;
  using W = Written;
  static const auto record = Record<R>({.name = "Record"})
                                 .required("key", &R::key)
                                 .required("name", &R::name)
                                 .required("version", &R::version)
                                 .required("path", &R::path)
                                 .required("class", &R::class_)
                                 .required("tier", &R::tier)
                                 .required("confidence", &R::confidence)
                                 .required("source", &R::source)
                                 .required("license", &R::license)
                                 .required("client", &R::client)
                                 .required("server", &R::server)
                                 .field("categories", &R::categories, W::when_not_empty)
                                 .required("depends", &R::depends)
                                 .field("missing", &R::missing, W::when_not_empty)
                                 .required("layer", &R::layer)
                                 .field("jar", &R::jar, W::when_set)
                                 .field("info", &R::info, W::when_set);
  return record;
}

}  // namespace corvane::json
