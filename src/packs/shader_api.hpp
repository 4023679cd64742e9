#pragma once

// The manifest of a Corvane shader pack, corvane-shaders.toml: read from a pack folder or
// from the top of a pack archive (at most 1 MiB) and checked. Only what the pack handling
// needs is kept.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::packs {
class Archive;
}

namespace corvane::shader_api {

inline constexpr std::string_view manifest_name = "corvane-shaders.toml";
inline constexpr std::size_t manifest_limit = 1'048'576;

struct ShaderManifest {
  std::string id;  // [a-z0-9_]{1,64}
  std::optional<std::string> name;
  std::optional<std::string> api;
};

// "corvane-shaders.toml: {reader's text}" for TOML that does not read, "id {} is not
// [a-z0-9_]{1,64}" for a bad id. Touches no disk.
std::expected<ShaderManifest, std::string> parse_manifest_text(std::string_view text);

// A folder holding corvane-shaders.toml as a file, or a file ending in ".cshader" (exact
// case).
bool has_manifest(const std::filesystem::path& path);

std::expected<ShaderManifest, std::string> read_folder_manifest(const std::filesystem::path& folder);
std::expected<ShaderManifest, std::string> read_archive_manifest(const packs::Archive& archive);

}  // namespace corvane::shader_api

namespace corvane::packs {
// The manifest at the top of an opened pack archive, or why there is none.
std::expected<shader_api::ShaderManifest, std::string> read_shader_manifest(const Archive& archive);
}  // namespace corvane::packs
