#pragma once

// The Forge and NeoForge installer, done by the launcher itself: the installer jar's install
// profile and version file, its libraries, and the processors that patch the game. The
// installer program is downloaded code and is never started as a whole; its processors run
// with Java, each output checked by SHA-1 and kept inside the game root.

#include <zip.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loaders/loaders.hpp"
#include "mojang/mojang.hpp"
#include "sources/sources.hpp"

namespace corvane::forge_install {

using Json = nlohmann::ordered_json;

// No entry of an installer jar is read past this size: a small archive cannot expand into an
// exhausted memory.
inline constexpr std::uint64_t max_entry_bytes = 512ull * 1024 * 1024;

// An opened ZIP archive and the path it came from.
class Archive {
 public:
  // "{path}: {reason}" when the file cannot be opened or is no ZIP archive.
  static std::expected<Archive, std::string> open(const std::filesystem::path& path);
  const std::filesystem::path& path() const { return path_; }
  zip_t* handle() const { return zip_.get(); }

 private:
  struct Close {
    void operator()(zip_t* zip) const { zip_discard(zip); }
  };
  std::filesystem::path path_;
  std::unique_ptr<zip_t, Close> zip_;
};

// The entry's bytes (leading "/" of the name ignored); none when absent, unreadable or larger
// than `limit`.
std::optional<std::string> read_archive_entry(const Archive& archive, std::string_view name,
                                              std::uint64_t limit = max_entry_bytes);
// The entry as JSON: "{archive}: no {name}" or "{archive}: {name}: {reason}".
std::expected<Json, std::string> read_archive_json(const Archive& archive, std::string_view name);

// ---------------------------------------------------------------------------------------------
// Libraries

struct LibraryArtifact {
  std::string path;
  std::optional<std::string> sha1;
  std::optional<std::string> url;
};
std::expected<LibraryArtifact, std::string> library_artifact(const Json& entry);

struct PendingLibrary {
  std::filesystem::path file;
  std::optional<std::string> sha1;
};

// Puts every listed library into <root>/libraries: kept when right, else taken from the jar's
// maven/ folder, else downloaded on up to eight threads. Gives the entries that none of these
// supplies (the processors are to make them).
std::expected<std::vector<PendingLibrary>, std::string> install_libraries(const std::vector<Json>& entries,
                                                                          const std::filesystem::path& game_root,
                                                                          const Archive& installer,
                                                                          const sources::Fetcher& fetcher);

// ---------------------------------------------------------------------------------------------
// Processors

using DataVariables = std::map<std::string, std::string>;

// <libraries>/<Maven path of the coordinate>, the path checked.
std::expected<std::filesystem::path, std::string> library_file(const std::filesystem::path& libraries,
                                                               std::string_view coordinate);
// 'literal', [coordinate] or text with {NAME} references.
std::expected<std::string, std::string> resolve_value(std::string_view text, const DataVariables& variables,
                                                      const std::filesystem::path& libraries);
// The built-in variables and the profile's client data; entries of the jar that the data names
// are written into `scratch`.
std::expected<DataVariables, std::string> processor_data(const Json& profile, const Archive& installer,
                                                         std::string_view minecraft_version,
                                                         const std::filesystem::path& game_root,
                                                         const std::filesystem::path& scratch);

struct ProcessorRun {
  std::filesystem::path game_root;
  std::filesystem::path java;
  loaders::Progress progress;
  const std::atomic<bool>* cancel = nullptr;
};
// Runs each client processor whose outputs are not all present and right.
std::expected<void, std::string> run_processors(const Json& profile, const DataVariables& variables,
                                                const ProcessorRun& run);

// ---------------------------------------------------------------------------------------------
// The install

// Installs Forge or NeoForge `loader_version` for `minecraft_version`; gives the version id.
std::expected<std::string, std::string> install(loaders::LoaderKind kind, std::string_view loader_version,
                                                std::string_view minecraft_version,
                                                const loaders::InstallContext& context);

// The installer jar's path below the libraries folder and its address.
struct InstallerCoordinates {
  std::string relative_path;
  std::string url;
};
InstallerCoordinates installer_coordinates(loaders::LoaderKind kind, std::string_view loader_version,
                                           std::string_view minecraft_version);

}  // namespace corvane::forge_install
