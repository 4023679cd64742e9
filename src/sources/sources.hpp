#pragma once

// Files that installers fetch with a SHA-1 known in advance, and writes that a reader never
// sees half done.

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <utility>
#include <variant>
#include <vector>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::sources {

// Fetches a whole body. May be called from several threads at once.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual std::expected<std::string, std::string> fetch(std::string_view url) const = 0;
};

// The body when its SHA-1 is the expected one (either letter case), else
// "is not the one Corvane pins (sha1 {digest of what arrived})"; fetch errors unchanged.
std::expected<std::string, std::string> fetch_pinned(const Fetcher& fetcher, std::string_view url,
                                                     std::string_view expected_sha1);

// The SHA-1 of a file's contents as lower-case hex; none when it cannot be read.
std::optional<std::string> file_sha1(const std::filesystem::path& path);

// Writes through "<name>.<pid>.partial" beside the target and a rename; the target keeps its old
// contents on failure. Errors read "{path}: {reason}".
std::expected<void, std::string> write_file(const std::filesystem::path& target, std::string_view bytes);

// The Minecraft release a client build is pinned to. `accepted` is never empty: its first
// digest is the version-file copy that is downloaded when none is present.
struct MinecraftPin {
  std::string version;
  std::string client_sha1;  // empty when the pin names no client jar
  std::vector<std::string> accepted;
};

// The pin of a build's research-lock.json ("minecraft" object), none when it pins nothing.
std::optional<MinecraftPin> read_minecraft_pin(const nlohmann::json& research_lock);

// A pin made of a version and its one version-file digest.
MinecraftPin pin_of_version(std::string version, std::string version_file_sha1);

// "{meta}/v1/packages/{first accepted}/{version}.json".
std::string version_file_url(const MinecraftPin& pin);

// Keeps `target` when its digest is accepted, else downloads Mojang's pinned copy over it.
// The version and the digest must be plain path components; anything else is refused
// before any request.
std::expected<void, std::string> ensure_version_file(const MinecraftPin& pin, const std::filesystem::path& target,
                                                     const Fetcher& fetcher,
                                                     const std::function<void(const std::string&)>& progress);

// ---------------------------------------------------------------------------------------------
// Other launchers' game folders (only ever read)

struct UserFolders {
  std::filesystem::path home;
  std::filesystem::path data;    // the per-user data folder
  std::filesystem::path config;  // the per-user configuration folder
};
// HOME, XDG_DATA_HOME (else ~/.local/share), XDG_CONFIG_HOME (else ~/.config); none without a home.
std::optional<UserFolders> known_user_folders();

enum class Platform { linux, macos, windows };

struct Candidate {
  std::string label;  // "the official launcher", "Prism Launcher", ...
  std::filesystem::path folder;
};
// Where other launchers keep their game files on `platform`, in search order; no disk access.
std::vector<Candidate> find_other_launcher_games(Platform platform, const UserFolders& folders);

// home/.var/app/{app}/{sub}.
std::filesystem::path flatpak_path(const std::filesystem::path& home, std::string_view app, std::string_view sub);

struct FoundGame {
  std::filesystem::path root;
  std::filesystem::path client_jar;
  std::optional<std::filesystem::path> version_file;
};
// The copy of the pinned client jar inside `folder` (or the launcher layouts below it), or
// the reason in lower case ("the folder doesn't exist", ...).
std::expected<FoundGame, std::string> find_client_in_folder(const std::filesystem::path& folder,
                                                            const MinecraftPin& pin);

// The relative path of a Maven coordinate read from another launcher's files; none when a
// part is empty or holds "/", "\" or "..".
std::optional<std::filesystem::path> maven_path_checked(std::string_view coordinate);

// "Minecraft {V} was not found. Corvane looked in:" with each place and reason, then the
// hints for the launcher that holds the chosen folder.
std::string not_found_text(std::string_view version,
                           const std::vector<std::pair<std::filesystem::path, std::string>>& tried,
                           const std::filesystem::path& chosen);

// ---------------------------------------------------------------------------------------------
// The linked game folder

// The first library the version file lists that is missing, given the found root's
// libraries and a second libraries folder; none when all are there.
using MissingLibraryCheck = std::function<std::optional<std::string>(
    const std::filesystem::path& libraries, const std::filesystem::path& version_file,
    const std::filesystem::path& second_libraries)>;

// find_client_in_folder, refusing a folder whose libraries are incomplete when a second
// libraries folder is given; the first missing name of a search goes to `first_missing`.
std::expected<FoundGame, std::string> check_game_folder(const MinecraftPin& pin,
                                                        const std::optional<std::filesystem::path>& second_libraries,
                                                        const MissingLibraryCheck& missing_library,
                                                        std::optional<std::string>& first_missing,
                                                        const std::filesystem::path& folder);

struct UseInputs {
  std::filesystem::path chosen;
  MinecraftPin pin;
  std::vector<Candidate> candidates;
  std::filesystem::path linked;
  std::optional<std::filesystem::path> second_libraries;
  MissingLibraryCheck missing_library;  // may be empty: no library check
  const Fetcher* fetcher = nullptr;
  std::function<void(const std::string&)> progress;
};

struct UseFolder {
  std::filesystem::path folder;
};
struct NotFound {
  std::vector<std::pair<std::filesystem::path, std::string>> tried;
  std::optional<std::string> first_missing;
};
struct UseFailed {
  std::string text;
};
using UseResult = std::variant<UseFolder, NotFound, UseFailed>;

// Finds the pinned release near the chosen folder or in the candidates; gives the found
// folder when it has the official layout, else builds the linked folder of links into it
// (the other launcher's files are never changed).
UseResult use_minecraft_from(const UseInputs& inputs);

// Replaces `link` with a link to `source` (a symbolic link for a folder; a hard link, else a
// copy, for a file).
std::expected<void, std::string> link_or_copy(const std::filesystem::path& source, const std::filesystem::path& link);
// Removes a file or link (never what a link points to); nothing to do when absent.
std::expected<void, std::string> remove_link(const std::filesystem::path& path);
// A symbolic link to a folder.
std::expected<void, std::string> link_folder(const std::filesystem::path& target, const std::filesystem::path& link);
// root/linked-minecraft/libraries and /assets when root and root/linked-minecraft are real
// folders, else nothing.
std::vector<std::filesystem::path> linked_game_links(const std::filesystem::path& root);

}  // namespace corvane::sources
