#include "packs/shader_api.hpp"

#include <fmt/format.h>

#include <toml++/toml.h>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "packs/archive.hpp"

namespace corvane::shader_api {

namespace fs = std::filesystem;

namespace {

bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// One more byte than the limit is read, so an oversized manifest is told apart without
// being read whole.
std::expected<ShaderManifest, std::string> checked_text(std::expected<std::string, std::string> bytes) {
  if (!bytes) return std::unexpected(bytes.error());
  if (!text::valid_utf8(*bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  if (bytes->size() > manifest_limit) return std::unexpected(std::string("shader manifest is too large"));
  return parse_manifest_text(*bytes);
}

}  // namespace

std::expected<ShaderManifest, std::string> parse_manifest_text(std::string_view text) {
  auto parsed = toml::parse(text);
  if (!parsed) return std::unexpected(fmt::format("{}: {}", manifest_name, std::string(parsed.error().description())));
  const auto& table = parsed.table();
  auto id = table["id"].value<std::string>();
  if (!id) return std::unexpected(fmt::format("{}: missing field `id`", manifest_name));
  if (!valid_id(*id)) return std::unexpected(fmt::format("id {} is not [a-z0-9_]{{1,64}}", *id));
  ShaderManifest manifest;
  manifest.id = std::move(*id);
  manifest.name = table["name"].value<std::string>();
  manifest.api = table["api"].value<std::string>();
  return manifest;
}

bool has_manifest(const fs::path& path) {
  std::error_code ec;
  if (fs::is_regular_file(path / manifest_name, ec)) return true;
  return fs::is_regular_file(path, ec) && path.extension() == ".cshader";
}

std::expected<ShaderManifest, std::string> read_folder_manifest(const fs::path& folder) {
  auto bytes = files::read_raw(folder / manifest_name, manifest_limit + 1);
  if (!bytes) {
    if (bytes.error().kind == files::ReadError::Kind::too_large)
      return std::unexpected(std::string("shader manifest is too large"));
    return std::unexpected(bytes.error().reason);
  }
  return checked_text(std::move(*bytes));
}

std::expected<ShaderManifest, std::string> read_archive_manifest(const packs::Archive& archive) {
  return checked_text(archive.read(manifest_name, manifest_limit + 1));
}

}  // namespace corvane::shader_api

namespace corvane::packs {
std::expected<shader_api::ShaderManifest, std::string> read_shader_manifest(const Archive& archive) {
  return shader_api::read_archive_manifest(archive);
}
}  // namespace corvane::packs
