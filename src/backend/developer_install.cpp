#include "backend/developer_install.hpp"

#include <algorithm>

#include "backend/versions.hpp"
#include "corvane/base/json_record.hpp"
#include "i18n/i18n.hpp"

namespace corvane::developer_install {

namespace fs = std::filesystem;

namespace {

struct DeveloperBuildRecord {
  std::string revision;
};

constexpr std::uint64_t record_limit = 1u << 20;

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

}  // namespace corvane::developer_install

namespace corvane::json {
template <>
struct RecordOf<developer_install::DeveloperBuildRecord> {
  static const Record<developer_install::DeveloperBuildRecord>& get() {
    static const auto record = Record<developer_install::DeveloperBuildRecord>({.name = "DeveloperBuildRecord"})
                                   .required("revision", &developer_install::DeveloperBuildRecord::revision);
    return record;
  }
};
template <>
struct RecordOf<developer_install::ImportedRecord> {
  static const Record<developer_install::ImportedRecord>& get() {
    static const auto record = Record<developer_install::ImportedRecord>({.name = "ImportedRecord"})
                                   .required("base", &developer_install::ImportedRecord::base)
                                   .required("file", &developer_install::ImportedRecord::file);
    return record;
  }
};
}  // namespace corvane::json

namespace corvane::developer_install {

std::expected<std::string, std::string> read_developer_record(const fs::path& version_folder) {
  auto text = files::read(version_folder / "developer.json", record_limit);
  if (!text) return std::unexpected(text.error());
  auto record = json::parse_strict<DeveloperBuildRecord>(*text);
  if (!record) return std::unexpected(record.error());
  if (record->revision.size() != 40 || !std::ranges::all_of(record->revision, hex_digit)) {
    return std::unexpected(std::string("Invalid developer build revision."));
  }
  return std::move(record->revision);
}

std::optional<ImportedRecord> read_imported_record(std::string_view version) {
  if (!version.starts_with("imported-")) return std::nullopt;
  auto folder = backend::version_dir(version);
  if (!folder) return std::nullopt;
  auto text = files::read(*folder / "imported.json", record_limit);
  if (!text) return std::nullopt;
  auto record = json::parse_strict<ImportedRecord>(*text);
  if (!record) return std::nullopt;
  return std::move(*record);
}

bool is_developer_build(std::string_view version) {
  if (version.starts_with("developer-")) return true;
  // Native builds are not made by this launcher yet, so no native build record is read.
  auto imported = read_imported_record(version);
  return imported && imported->base.starts_with("developer-");
}

std::optional<std::string> build_label(std::string_view version) {
  if (!is_developer_build(version)) return std::nullopt;
  std::string base(version);
  if (auto imported = read_imported_record(version)) base = std::move(imported->base);
  std::string commit;
  auto folder = backend::version_dir(base);
  auto revision = folder ? read_developer_record(*folder) : std::unexpected(folder.error());
  commit = revision ? *revision : std::string(i18n::translate("Unknown commit"));
  return i18n::format("Local unsigned developer build · {commit} · {id}",
                      {{"commit", commit}, {"id", std::string(version)}});
}

}  // namespace corvane::developer_install
