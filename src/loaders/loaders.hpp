#pragma once

// Mod loaders: their kinds and names, the ids of installed loader versions, the version lists
// of the metadata services and Maven repositories, and the install of one loader version into
// the game root (Fabric and Quilt from their profiles; Forge and NeoForge in forge_install).

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sources/sources.hpp"

namespace corvane::loaders {

enum class LoaderKind { fabric, quilt, forge, neoforge };

// "fabric", "quilt", "forge", "neoforge".
std::string_view kind_name(LoaderKind kind);
// "Fabric", "Quilt", "Forge", "NeoForge".
std::string_view display_name(LoaderKind kind);

// The instance's loader.
struct Loader {
  LoaderKind kind = LoaderKind::fabric;
  std::string version;
};

// What content must fit: a Java instance's Minecraft version and its loader's name
// ("fabric", "quilt", "forge", "neoforge"), none without a loader.
struct GameTarget {
  std::string version;
  std::optional<std::string> loader;
  bool operator==(const GameTarget&) const = default;
};
GameTarget game_target(std::string_view minecraft, const std::optional<Loader>& loader);

struct LoaderVersion {
  std::string version;
  bool stable = false;
  bool operator==(const LoaderVersion&) const = default;
};

using Progress = std::function<void(const std::string&)>;

// A failed download as the user reads it: the address, a space, the reason.
std::string url_error(std::string_view url, std::string_view error);

// The first word of a ".sha1" companion file (a digest, maybe followed by a file name); empty
// when the body is blank.
std::string first_word(std::string_view body);

// Trimmed, any ASCII case; else "No mod loader \"{text}\": fabric, quilt, forge or neoforge.".
std::expected<LoaderKind, std::string> parse_loader_kind(std::string_view text);

// The name of the installed version's folder: fabric-loader-0.16.9-1.21.4, 1.20.1-forge-47.2.0,
// neoforge-21.1.77, 1.20.1-neoforge-47.1.106.
std::string loader_version_id(LoaderKind kind, std::string_view loader_version, std::string_view minecraft_version);

// The relative path of a Maven coordinate (group:artifact:version[:classifier][@extension]),
// unchecked; else "Bad library name \"{coordinate}\"".
std::expected<std::string, std::string> maven_path(std::string_view coordinate);

// Newest first by version order; the entries of a Fabric or Quilt loader list.
std::expected<std::vector<LoaderVersion>, std::string> parse_loader_version_list(std::string_view text);
// The version order of the lists: true when `a` ranks above (is newer than) `b`.
bool newer_version(std::string_view a, std::string_view b);

// The metadata service of Fabric (".../v2") or Quilt (".../v3").
std::string meta_base(LoaderKind kind);
// Maven Central's repository (".../maven2").
std::string maven_central_base();
// The Forge repository, and NeoForge's releases root (".../releases").
std::string forge_repository();
std::string neoforge_repository();

// A version or id put into a request path or a folder name: refused when it could change the
// request or the path ("/", "\", "?", "#", "%", white space, control characters, "..", empty).
std::expected<void, std::string> check_version_text(std::string_view what, std::string_view text);

// The <versioning><versions><version> texts of a repository's maven-metadata.xml; else
// "{address} is not a Maven metadata document".
std::expected<std::vector<std::string>, std::string> metadata_versions(std::string_view xml, std::string_view address);

// Forge's versions of a Minecraft version from its repository's metadata and promotions;
// NeoForge's from its repository's version listing. Newest first; possibly empty.
std::expected<std::vector<LoaderVersion>, std::string> forge_versions(LoaderKind kind,
                                                                      std::string_view minecraft_version,
                                                                      const sources::Fetcher& fetcher);

// Never empty: "{Display} has no loader for Minecraft {mc}." otherwise.
std::expected<std::vector<LoaderVersion>, std::string> loader_versions(LoaderKind kind,
                                                                       std::string_view minecraft_version,
                                                                       const sources::Fetcher& fetcher);

// "latest" (trimmed, exact case) or none: the first stable entry, else the first; any other
// request: the entry with exactly that (trimmed) version.
std::expected<std::string, std::string> pick_loader_version(LoaderKind kind, const std::vector<LoaderVersion>& list,
                                                            const std::optional<std::string>& requested);

// Parses the kind, lists its versions with the launcher's fetcher and picks one.
std::expected<std::pair<std::string, LoaderKind>, std::string> resolve_loader_version(
    std::string_view kind_name, std::string_view minecraft_version, const std::optional<std::string>& requested);

// What one install needs besides the loader and the Minecraft version.
struct InstallContext {
  std::filesystem::path game_root;
  std::filesystem::path java;  // runs Forge's and NeoForge's processors
  const sources::Fetcher* fetcher = nullptr;
  Progress progress;
  // Watched while processors run: a cancel kills them.
  const std::atomic<bool>* cancel = nullptr;
};

// Makes a loader version playable: writes versions/<id>/<id>.json and puts every library it
// names in place; gives the id. Installs of one version in several processes take turns.
std::expected<std::string, std::string> install(const Loader& loader, std::string_view minecraft_version,
                                                const InstallContext& context);

// A loader version as the version lists show it.
struct Listed {
  std::string version;
  bool stable = false;
  bool operator==(const Listed&) const = default;
};

// Forge's names of one Minecraft version ("1.20.1-47.2.0" gives "47.2.0"), in input order;
// stable when not newer than the recommended version, every one when there is none.
std::vector<Listed> forge_listed_versions(const std::vector<std::string>& names, std::string_view minecraft,
                                          const std::optional<std::string>& recommended);

}  // namespace corvane::loaders
