#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "release_mirror/release_mirror.hpp"

namespace corvane::mirror_catalog {

struct CatalogFile {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;
};

struct CatalogBuild {
  std::string title;
  std::string published_at;
  std::string commit;
  std::string notes;
  std::string date;          // from the tag
  std::string short_commit;  // from the tag
};

struct CatalogRelease {
  std::string tag;
  std::optional<CatalogBuild> build;
  std::vector<CatalogFile> files;
};

struct CatalogObject {
  std::string url;
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;
};

struct MirrorCatalog {
  std::uint64_t seq = 0;
  std::string issued_at;
  std::vector<std::string> bases;
  std::vector<CatalogRelease> releases;
  std::vector<CatalogObject> objects;
};

// The line the signer puts before the catalogue's bytes (25 characters and a line feed).
inline constexpr std::string_view domain_line = "corvane-mirror-catalog-v1\n";
inline constexpr std::uint64_t file_size_cap = 536870912;

// "Corvane's mirror catalog was refused: {reason}."
std::string refused(std::string_view reason);

// The mirror key list in force: the one built in; in test builds the file named by
// CORVANE_TEST_MIRROR_KEY_FILE replaces it (none when that file can't be read).
std::optional<std::string> mirror_key_list();

bool verify_signature(std::string_view catalog, std::string_view signature, const std::optional<std::string>& keys);

std::optional<std::pair<std::string, std::string>> parse_mirror_tag(std::string_view tag);
bool is_mirror_tag(std::string_view tag);
bool is_sdk_tag(std::string_view tag);
bool is_mixins_tool_tag(std::string_view tag);
bool is_listable_path(std::string_view path);
bool is_reserved_path(std::string_view path);
bool is_base_address(std::string_view base);

// Path → SHA-256 of every file of the built-in releases.
std::map<std::string, std::string> built_in_digests(const std::vector<release_mirror::BuiltInRelease>& releases);

std::expected<MirrorCatalog, std::string> parse_catalog(std::string_view bytes,
                                                        const std::vector<release_mirror::BuiltInRelease>& releases,
                                                        std::string_view digest_list, std::string_view index_url);

// The same with the build's own table, list and index address.
std::expected<MirrorCatalog, std::string> parse_with_built_ins(std::string_view bytes);

// The operators' check of a staged catalogue, its signature beside it and the files it lists.
std::expected<std::string, std::string> verify_catalog_file(const std::filesystem::path& path, std::uint64_t above);

// The most a catalogue and its signature may hold, fetched or read from disk.
inline constexpr std::uint64_t catalog_limit = 16ull << 20;
inline constexpr std::uint64_t signature_limit = 64ull << 10;

// The whole file, at most `limit` bytes; the error is the reason alone.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace corvane::mirror_catalog
