#pragma once

// Mojang's list of Minecraft: Java Edition versions, with a local copy of the last good
// answer that stands in when the network or the answer fails.

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::minecraft_versions {

enum class VersionKind { release, snapshot, old_beta, old_alpha };

// "release", "snapshot", "old_beta", "old_alpha".
std::string_view to_string(VersionKind kind);

struct VersionEntry {
  std::string id;
  std::string url;
  std::string sha1;
  std::string release_time;  // as written; empty when missing or not text
  VersionKind kind = VersionKind::release;
};

struct VersionList {
  std::string latest_release;
  std::string latest_snapshot;
  std::vector<VersionEntry> versions;
};

// The network first; the kept copy (replaced atomically, only by an answer that parsed)
// when that fails. Blocking: never on the UI thread.
std::expected<VersionList, std::string> version_manifest();

// Where the copy is kept: <launcher home>/minecraft/version_manifest_v2.json.
std::filesystem::path kept_copy_path();

std::expected<VersionList, std::string> parse_version_list(std::string_view text);

// None when the entry is skipped (unknown type, or id, url or sha1 not text).
std::optional<VersionEntry> read_version_entry(const nlohmann::json& entry);

// The entry a typed name means: "latest" and "release" the latest release, "snapshot" and
// "latest-snapshot" the latest snapshot, anything else (trimmed) the id itself, exactly.
std::expected<VersionEntry, std::string> resolve_name(const VersionList& list, std::string_view name);

}  // namespace corvane::minecraft_versions
