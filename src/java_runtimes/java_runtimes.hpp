#pragma once

// Which Java a game version needs, whether a folder is a usable Java, the Java installations
// of this computer and of the launcher's runtime folder, the choice for a launch, and
// Mojang's runtimes downloaded on demand.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::java_runtimes {

struct JavaNeed {
  std::string component;
  std::uint32_t major = 8;
  bool operator==(const JavaNeed&) const = default;
};

struct JavaInstall {
  std::filesystem::path home;
  std::string version;  // JAVA_VERSION of the release file, without quotes
  std::uint32_t major = 0;
  bool system = true;  // false: a runtime the launcher downloaded
  bool operator==(const JavaInstall&) const = default;
};

// "javaVersion": its component and major together, else jre-legacy 8.
JavaNeed java_need(const nlohmann::json& version_file);

struct ReleaseInfo {
  std::string version;
  std::uint32_t major = 0;
};
// The JAVA_VERSION of a home's "release" file, none when missing or unparsable.
std::optional<ReleaseInfo> read_release_file(const std::filesystem::path& home);
// 17.0.9 is 17, 1.8.0_392 is 8, 21-ea is 21; none when the number does not parse.
std::optional<std::uint32_t> major_of(std::string_view version);

// A usable Java: a release file with a version and bin/java.
std::optional<JavaInstall> java_at(const std::filesystem::path& home, bool system);
// The program that starts the game: home/bin/java.
std::filesystem::path java_path(const JavaInstall& install);

// Java homes reached through PATH: each "bin" entry holding java, links followed, two
// levels up. In PATH order, duplicates kept.
std::vector<std::filesystem::path> path_java_homes(std::string_view path_value);
// The system folders whose sub-folders may be Java homes: /usr/lib/jvm, /opt.
std::vector<std::filesystem::path> vendor_folders();
// Appends home/.jdks and home/.sdkman/candidates/java when the home folder is known.
void home_java_folders(std::vector<std::filesystem::path>& folders, const std::optional<std::filesystem::path>& home);

// Where the search looks; `from_environment` reads JAVA_HOME, PATH and HOME.
struct SearchPlaces {
  std::optional<std::string> java_home;
  std::optional<std::string> path;
  std::vector<std::filesystem::path> vendor;
  std::optional<std::filesystem::path> home;
  static SearchPlaces from_environment();
};
// The Java installations of this computer in search order, each home once.
std::vector<JavaInstall> search_java_homes(const SearchPlaces& places);
std::vector<JavaInstall> search_java_homes();

// The usable installations among `folders` (system flag false), in order.
std::vector<JavaInstall> usable_installs(std::span<const std::filesystem::path> folders);

// <launcher home>/minecraft/runtime.
std::filesystem::path runtime_root_path();
// root/component/platform/component for every component and platform folder.
std::vector<std::filesystem::path> runtime_folder_candidates(const std::filesystem::path& root);
// The usable runtimes of the runtime root (system flag false).
std::vector<JavaInstall> managed_installs(const std::filesystem::path& root);
inline std::vector<JavaInstall> downloaded_runtimes(const std::filesystem::path& root) { return managed_installs(root); }

// The configured home when set (usable, whatever its major, else an error); otherwise the
// first managed, then the first found installation of exactly the needed major; none when
// nothing fits.
std::expected<std::optional<JavaInstall>, std::string> choose_java(const JavaNeed& need,
                                                                   const std::optional<std::string>& configured,
                                                                   std::span<const JavaInstall> managed,
                                                                   std::span<const JavaInstall> found);

// JAVA_HOME and PATH of a child's environment put this Java first.
void apply_java_environment(std::map<std::string, std::string>& environment, const std::filesystem::path& home);

// Mojang's runtimes, by major version.
struct KnownRuntime {
  std::uint32_t major;
  std::string_view component;
};
inline constexpr std::array<KnownRuntime, 5> known_runtimes{{{8, "jre-legacy"},
                                                             {16, "java-runtime-alpha"},
                                                             {17, "java-runtime-gamma"},
                                                             {21, "java-runtime-delta"},
                                                             {25, "java-runtime-epsilon"}}};
// "8 (jre-legacy)", ...
std::vector<std::string> known_runtime_labels(std::span<const KnownRuntime> runtimes);

// A major version ("17", "+17") or a component name that Mojang offers; else
// "Mojang has no Java {text}. Known: {labels}.".
std::expected<JavaNeed, std::string> parse_java_request(std::string_view text);

using Messages = std::function<void(const std::string&)>;

// Downloads Mojang's runtime of the needed component and gives its Java.
std::expected<JavaInstall, std::string> managed_runtime(const JavaNeed& need, const Messages& messages);
// The runtime when it is already in the runtime folder; otherwise downloaded when allowed.
std::expected<JavaInstall, std::string> ensure_runtime(const JavaNeed& request, bool download, const Messages& messages);

}  // namespace corvane::java_runtimes
