#include "java_runtimes/java_runtimes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "downloads/downloads.hpp"
#include "mojang/mojang.hpp"
#include "backend/data_location.hpp"

namespace corvane::java_runtimes {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

fs::path resolved_or_given(const fs::path& path) {
  std::error_code ec;
  auto resolved = fs::canonical(path, ec);
  return ec ? path : resolved;
}

// Sub-folders of a folder in listing order; nothing when it cannot be listed.
std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  return out;
}

}  // namespace

JavaNeed java_need(const nlohmann::json& version_file) {
  if (version_file.is_object()) {
    if (auto java = version_file.find("javaVersion"); java != version_file.end() && java->is_object()) {
      auto major = java->find("majorVersion");
      auto component = java->find("component");
      if (major != java->end() && major->is_number_integer() && (major->is_number_unsigned() || major->get<std::int64_t>() >= 0) &&
          major->get<std::uint64_t>() <= UINT32_MAX && component != java->end() && component->is_string())
        return {component->get<std::string>(), static_cast<std::uint32_t>(major->get<std::uint64_t>())};
    }
  }
  return {"jre-legacy", 8};
}

std::optional<std::uint32_t> major_of(std::string_view version) {
  auto run = [&](std::string_view text) -> std::optional<std::uint32_t> {
    auto end = text.find_first_of("+-._");
    auto part = text.substr(0, end);
    std::uint32_t value = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    return value;
  };
  auto first = run(version);
  if (!first) return std::nullopt;
  if (*first != 1) return first;
  auto end = version.find_first_of("+-._");
  if (end == std::string_view::npos) return first;
  return run(version.substr(end + 1));
}

std::optional<ReleaseInfo> read_release_file(const fs::path& home) {
  auto text = files::read(home / "release", 64 << 10);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.size() > 12 && line.starts_with("JAVA_VERSION=")) {
      std::string_view value = line.substr(13);
      auto strip = [](char c) { return c == ' ' || c == '"' || c == '\r' || c == '\t'; };
      while (!value.empty() && strip(value.front())) value.remove_prefix(1);
      while (!value.empty() && strip(value.back())) value.remove_suffix(1);
      auto major = major_of(value);
      if (!major) return std::nullopt;
      return ReleaseInfo{std::string(value), *major};
    }
  }
  return std::nullopt;
}

std::optional<JavaInstall> java_at(const fs::path& home, bool system) {
  auto release = read_release_file(home);
  if (!release) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(home / "bin" / "java", ec)) return std::nullopt;
  return JavaInstall{home, release->version, release->major, system};
}

fs::path java_path(const JavaInstall& install) { return install.home / "bin" / "java"; }

std::vector<fs::path> path_java_homes(std::string_view path_value) {
  std::vector<fs::path> homes;
  std::size_t start = 0;
  while (start <= path_value.size()) {
    auto end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    fs::path folder(std::string(path_value.substr(start, end - start)));
    start = end + 1;
    if (folder.filename() != "bin") continue;
    std::error_code ec;
    auto java = fs::canonical(folder / "java", ec);
    if (ec) continue;
    auto home = java.parent_path().parent_path();
    if (home.empty() || home == java.parent_path()) continue;
    homes.push_back(home);
  }
  return homes;
}

std::vector<fs::path> vendor_folders() { return {"/usr/lib/jvm", "/opt"}; }

void home_java_folders(std::vector<fs::path>& folders, const std::optional<fs::path>& home) {
  if (!home) return;
  folders.push_back(*home / ".jdks");
  folders.push_back(*home / ".sdkman/candidates/java");
}

SearchPlaces SearchPlaces::from_environment() {
  SearchPlaces places;
  places.java_home = env("JAVA_HOME");
  places.path = env("PATH");
  places.vendor = vendor_folders();
  if (auto home = env("HOME"); home && !home->empty()) places.home = fs::path(*home);
  return places;
}

std::vector<JavaInstall> search_java_homes(const SearchPlaces& places) {
  std::vector<fs::path> candidates;
  if (places.java_home && !places.java_home->empty()) candidates.emplace_back(*places.java_home);
  if (places.path && !places.path->empty()) {
    auto from_path = path_java_homes(*places.path);
    candidates.insert(candidates.end(), from_path.begin(), from_path.end());
  }
  auto folders = places.vendor;
  home_java_folders(folders, places.home);
  for (const auto& folder : folders) {
    for (const auto& entry : entries_of(folder)) {
      // macOS-style bundles keep the home inside.
      candidates.push_back(is_folder(entry / "Contents/Home") ? entry / "Contents/Home" : entry);
    }
  }
  std::vector<JavaInstall> found;
  for (const auto& candidate : candidates) {
    auto resolved = resolved_or_given(candidate);
    if (std::any_of(found.begin(), found.end(), [&](const JavaInstall& i) { return i.home == resolved; })) continue;
    if (auto install = java_at(resolved, true)) found.push_back(std::move(*install));
  }
  return found;
}

std::vector<JavaInstall> search_java_homes() { return search_java_homes(SearchPlaces::from_environment()); }

std::vector<JavaInstall> usable_installs(std::span<const fs::path> folders) {
  std::vector<JavaInstall> out;
  for (const auto& folder : folders)
    if (auto install = java_at(folder, false)) out.push_back(std::move(*install));
  return out;
}

fs::path runtime_root_path() { return data_location::launcher_home() / "minecraft" / "runtime"; }

std::vector<fs::path> runtime_folder_candidates(const fs::path& root) {
  std::vector<fs::path> out;
  for (const auto& component : entries_of(root)) {
    if (!is_folder(component)) continue;
    for (const auto& platform : entries_of(component))
      if (is_folder(platform)) out.push_back(platform / component.filename());
  }
  return out;
}

std::vector<JavaInstall> managed_installs(const fs::path& root) {
  auto candidates = runtime_folder_candidates(root);
  return usable_installs(candidates);
}

std::expected<std::optional<JavaInstall>, std::string> choose_java(const JavaNeed& need,
                                                                   const std::optional<std::string>& configured,
                                                                   std::span<const JavaInstall> managed,
                                                                   std::span<const JavaInstall> found) {
  if (configured) {
    if (auto install = java_at(fs::path(*configured), true)) return install;
    return std::unexpected(fmt::format("{} is not a Java home (no release file or java)", *configured));
  }
  for (auto list : {managed, found})
    for (const auto& install : list)
      if (install.major == need.major) return install;
  return std::optional<JavaInstall>();
}

void apply_java_environment(std::map<std::string, std::string>& environment, const fs::path& home) {
  environment["JAVA_HOME"] = home.string();
  std::string path = (home / "bin").string();
  if (auto current = env("PATH"); current && !current->empty()) path += ":" + *current;
  environment["PATH"] = path;
}

std::vector<std::string> known_runtime_labels(std::span<const KnownRuntime> runtimes) {
  std::vector<std::string> out;
  for (const auto& runtime : runtimes) out.push_back(fmt::format("{} ({})", runtime.major, runtime.component));
  return out;
}

std::expected<JavaNeed, std::string> parse_java_request(std::string_view text) {
  std::string_view number = text.starts_with('+') ? text.substr(1) : text;
  std::uint32_t major = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), major);
  const bool numeric = !number.empty() && ec == std::errc() && ptr == number.data() + number.size();
  for (const auto& runtime : known_runtimes) {
    if ((numeric && runtime.major == major) || (!numeric && runtime.component == text))
      return JavaNeed{std::string(runtime.component), runtime.major};
  }
  auto labels = known_runtime_labels(known_runtimes);
  std::string known;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) known += i + 1 == labels.size() ? " and " : ", ";
    known += labels[i];
  }
  return std::unexpected(fmt::format("Mojang has no Java {}. Known: {}.", text, known));
}

namespace {

// The Java home of a downloaded runtime: the bundle's inner home when that holds the release.
fs::path home_inside(const fs::path& runtime_home) {
  std::error_code ec;
  if (fs::exists(runtime_home / "jre.bundle/Contents/Home/release", ec)) return runtime_home / "jre.bundle/Contents/Home";
  return runtime_home;
}

}  // namespace

std::expected<JavaInstall, std::string> managed_runtime(const JavaNeed& need, const Messages& messages) {
  auto& cancel = downloads::cancel_flag();
  auto home = mojang::download_java_runtime(need.component, runtime_root_path(), mojang::this_machine(),
                                            mojang::EngineFetcher(cancel), cancel, messages);
  if (!home) return std::unexpected(home.error());
  if (auto install = java_at(home_inside(*home), false)) return *install;
  return std::unexpected(fmt::format("Mojang's {} has no usable java", need.component));
}

std::expected<JavaInstall, std::string> ensure_runtime(const JavaNeed& request, bool download, const Messages& messages) {
  if (files::safe_component(request.component)) {
    const auto machine = mojang::this_machine();
    const auto home = runtime_root_path() / request.component / mojang::runtime_platform(machine) / request.component;
    if (auto install = java_at(home_inside(home), false)) return *install;
  }
  if (!download) return std::unexpected(fmt::format("Mojang's {} is not downloaded yet", request.component));
  return managed_runtime(request, messages);
}

}  // namespace corvane::java_runtimes
