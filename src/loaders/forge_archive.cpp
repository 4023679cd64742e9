#include <fmt/format.h>

#include "loaders/forge_install.hpp"

namespace corvane::forge_install {

std::expected<Archive, std::string> Archive::open(const std::filesystem::path& path) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(fmt::format("{}: {}", path.string(), reason));
  }
  Archive archive;
  archive.path_ = path;
  archive.zip_.reset(zip);
  return archive;
}

std::optional<std::string> read_archive_entry(const Archive& archive, std::string_view name, std::uint64_t limit) {
  while (name.starts_with('/')) name.remove_prefix(1);
  const std::string entry(name);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive.handle(), entry.c_str(), 0, &stat) != 0) return std::nullopt;
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limit) return std::nullopt;
  zip_file_t* file = zip_fopen(archive.handle(), entry.c_str(), 0);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  bool ok = true;
  while (true) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // The stated size may lie; what is inflated counts.
    if (bytes.size() + static_cast<std::uint64_t>(n) > limit) {
      ok = false;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  if (!ok) return std::nullopt;
  return bytes;
}

std::expected<Json, std::string> read_archive_json(const Archive& archive, std::string_view name) {
  auto bytes = read_archive_entry(archive, name);
  if (!bytes) return std::unexpected(fmt::format("{}: no {}", archive.path().string(), name));
  auto parsed = mojang::parse_ordered_json(*bytes);
  if (!parsed) return std::unexpected(fmt::format("{}: {}: {}", archive.path().string(), name, parsed.error()));
  return parsed;
}

}  // namespace corvane::forge_install
