#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <fmt/format.h>

#include "corvane/platform/folder_handles.hpp"
#include "backend/endpoints.hpp"
#include "corvane/base/files.hpp"
#include "mojang/mojang.hpp"

namespace corvane::mojang {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view runtime_index_path =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// A folder tree of our own runtime root, through the one removal walker (links removed
// as themselves, never followed).
bool remove_tree(const fs::path& path) { return platform::remove_tree(path).has_value(); }

// A link target of the form "../" steps then plain names, whose steps stay within the
// link's folder (`depth` folders below the runtime folder).
bool link_target_safe(std::string_view target, std::size_t depth) {
  if (target.empty() || target.find('\0') != std::string_view::npos || target.find('\\') != std::string_view::npos)
    return false;
  std::size_t ups = 0;
  bool names = false;
  for (std::size_t start = 0; start <= target.size();) {
    std::size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    const std::string_view part = target.substr(start, end - start);
    if (part == "..") {
      if (names || ++ups > depth) return false;
    } else if (part.empty() || part == ".") {
      return false;
    } else {
      names = true;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string runtime_platform(const Machine& machine) { return machine.arch == "x86" ? "linux-i386" : "linux"; }

std::expected<RuntimeManifestRef, std::string> runtime_manifest_ref(std::string_view index_text,
                                                                    std::string_view component,
                                                                    std::string_view platform) {
  auto index = parse_json(index_text);
  if (!index) return std::unexpected("Mojang's Java index: " + index.error());
  const Json* entries = nullptr;
  if (index->is_object()) {
    if (auto p = index->find(platform); p != index->end() && p->is_object())
      if (auto c = p->find(component); c != p->end()) entries = &*c;
  }
  if (!entries || !entries->is_array() || entries->empty() || entries->front().is_null())
    return std::unexpected(fmt::format("Mojang has no {} for {}", component, platform));
  const Json& entry = entries->front();
  const Json manifest = entry.is_object() && entry.contains("manifest") ? entry["manifest"] : Json();
  auto url = json_text_field(manifest, "url", "Mojang's Java index");
  if (!url) return std::unexpected(url.error());
  auto sha1 = json_text_field(manifest, "sha1", "Mojang's Java index");
  if (!sha1) return std::unexpected(sha1.error());
  RuntimeManifestRef ref{std::move(*url), std::move(*sha1), std::string(component)};
  if (entry.is_object())
    if (auto v = entry.find("version"); v != entry.end() && v->is_object())
      if (auto n = v->find("name"); n != v->end() && n->is_string()) ref.name = n->get<std::string>();
  return ref;
}

std::expected<RuntimePlan, std::string> runtime_plan(std::string_view manifest_text, std::string_view component,
                                                     const fs::path& target) {
  auto manifest = parse_json(manifest_text);
  if (!manifest) return std::unexpected(manifest_error_text(component, manifest.error()));
  const Json* listed = manifest->is_object() && manifest->contains("files") ? &(*manifest)["files"] : nullptr;
  if (!listed || !listed->is_object()) return std::unexpected(fmt::format("Mojang's {} manifest lists no files", component));
  const std::string where = fmt::format("Mojang's {} runtime manifest", component);

  // Links are made last, so an entry below one would be written through it on a later
  // install in place: refused with the link.
  std::set<std::string> link_keys;
  for (const auto& [key, value] : listed->items())
    if (value.is_object() && value.contains("type") && value["type"] == "link") link_keys.insert(key);
  auto below_a_link = [&](const std::string& key) {
    for (auto slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
      if (link_keys.contains(key.substr(0, slash))) return true;
    return false;
  };

  RuntimePlan plan;
  for (const auto& [key, value] : listed->items()) {
    auto relative = checked_relative_path(key, where);
    if (!relative) return std::unexpected(relative.error());
    const Json* type = value.is_object() && value.contains("type") ? &value["type"] : nullptr;
    if (!type || !type->is_string()) continue;
    if (below_a_link(key)) return std::unexpected(fmt::format("Unsafe path {} in {}", key, where));
    if (*type == "file") {
      const Json raw = value.contains("downloads") && value["downloads"].is_object() && value["downloads"].contains("raw")
                           ? value["downloads"]["raw"]
                           : Json();
      auto url = json_text_field(raw, "url", where);
      if (!url) return std::unexpected(url.error());
      auto sha1 = json_text_field(raw, "sha1", where);
      if (!sha1) return std::unexpected(sha1.error());
      std::optional<std::uint64_t> size;
      if (raw.is_object() && raw.contains("size") && raw["size"].is_number_unsigned()) size = raw["size"].get<std::uint64_t>();
      plan.files.push_back({size, *url, target / *relative, *sha1});
      if (value.contains("executable") && value["executable"] == true) plan.executables.push_back(target / *relative);
    } else if (*type == "link") {
      auto link_target = json_text_field(value, "target", where);
      if (!link_target) return std::unexpected(link_target.error());
      const auto depth = static_cast<std::size_t>(std::count(key.begin(), key.end(), '/'));
      if (!link_target_safe(*link_target, depth))
        return std::unexpected(fmt::format("Unsafe link {} to {} in {}", key, *link_target, where));
      plan.links.push_back({*relative, *link_target});
    } else if (*type == "directory") {
      plan.folders.push_back(target / *relative);
    }
  }
  return plan;
}

std::expected<fs::path, std::string> download_java_runtime(std::string_view component, const fs::path& runtime_root,
                                                           const Machine& machine, const sources::Fetcher& fetcher,
                                                           const std::atomic<bool>& cancel,
                                                           const std::function<void(const std::string&)>& progress) {
  // The component names folders: refused before any request.
  if (!files::safe_component(component))
    return std::unexpected(fmt::format("The Java runtime \"{}\" can't be a folder name", component));
  auto shared = downloads::shared_client();
  if (!shared) return std::unexpected(shared.error());
  const auto engine = downloads::new_progress(*shared);
  const std::string platform = runtime_platform(machine);

  auto index_bytes = fetcher.fetch(endpoints::url(endpoints::mojang_launcher_meta) + std::string(runtime_index_path));
  if (!index_bytes) return std::unexpected(index_bytes.error());
  auto ref = runtime_manifest_ref(*index_bytes, component, platform);
  if (!ref) return std::unexpected(ref.error());

  auto manifest_bytes = sources::fetch_pinned(fetcher, ref->url, ref->sha1);
  if (!manifest_bytes) return std::unexpected(fmt::format("{} {}", ref->url, manifest_bytes.error()));

  const fs::path platform_folder = runtime_root / std::string(component) / platform;
  const fs::path home = platform_folder / std::string(component);
  const fs::path marker = platform_folder / ".manifest-sha1";

  // The same manifest as the installed one: files are checked in place. Another one goes
  // into a fresh folder that replaces the old one whole.
  std::error_code ec;
  auto installed = files::read(marker, 4096);
  const bool in_place = installed && *installed == ref->sha1 && fs::is_directory(home, ec);
  const fs::path target = in_place ? home : platform_folder / fmt::format(".{}.new", component);

  auto plan = runtime_plan(*manifest_bytes, component, target);
  if (!plan) return std::unexpected(plan.error());
  auto& jobs = plan->files;
  const std::string& name = ref->name;

  if (!in_place) {
    if (!remove_tree(target)) return std::unexpected(fmt::format("{}: could not clear the folder", target.string()));
    // Files the new manifest lists unchanged are taken over from the old folder.
    for (const auto& job : jobs) {
      const fs::path old = home / job.path.lexically_relative(target);
      struct stat info {};
      if (::lstat(old.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      fs::create_directories(job.path.parent_path(), ec);
      fs::create_hard_link(old, job.path, ec);
    }
  }
  for (const auto& folder : plan->folders) {
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  }

  if (progress) progress(fmt::format("Downloading Minecraft's Java {} from Mojang ({} files)", name, jobs.size()));
  auto done = downloads::run_batch_with_progress(engine, jobs, progress, cancel);
  if (!done) return std::unexpected(done.error());

  for (const auto& path : plan->executables) {
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", path.string(), ec.message()));
  }
  for (const auto& link : plan->links) {
    const fs::path path = target / link.key;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
      if (!S_ISLNK(info.st_mode)) return std::unexpected(fmt::format("{}: a file is in the link's place", path.string()));
      ::unlink(path.c_str());
    }
    fs::create_directories(path.parent_path(), ec);
    if (::symlink(link.target.c_str(), path.c_str()) != 0)
      return std::unexpected(fmt::format("{}: {}", path.string(), std::generic_category().message(errno)));
  }

  if (!in_place) {
    const fs::path old = platform_folder / ("." + std::string(component) + ".old");
    if (!remove_tree(old)) return std::unexpected(fmt::format("{}: could not clear the folder", old.string()));
    if (fs::exists(home, ec)) {
      fs::rename(home, old, ec);
      if (ec) return std::unexpected(fmt::format("{}: {}", home.string(), ec.message()));
    }
    fs::rename(target, home, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", home.string(), ec.message()));
    (void)remove_tree(old);
    (void)files::write_atomic(marker, ref->sha1);
  }
  return home;
}

}  // namespace corvane::mojang
