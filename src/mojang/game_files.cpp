#include <sys/utsname.h>

#include <fmt/format.h>

#include "corvane/base/files.hpp"
#include "mojang/mojang.hpp"

namespace corvane::mojang {

namespace {

std::optional<std::uint64_t> size_of(const Json& object) {
  auto it = object.find("size");
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Mojang writes 64-bit x86 as "x86_64" or "amd64" and 32-bit as "x86".
bool same_arch(std::string_view rule, std::string_view machine) {
  auto canonical = [](std::string_view a) -> std::string_view {
    if (a == "amd64" || a == "x64") return "x86_64";
    if (a == "aarch64") return "arm64";
    return a;
  };
  return canonical(rule) == canonical(machine);
}

// One listed file: "url", "sha1" and the text at `name_key` (plus `suffix`) as its checked
// path below `folder`; "size" when it is a non-negative integer.
std::expected<downloads::DownloadRequest, std::string> listed_file(const Json& file, std::string_view name_key,
                                                                   std::string_view suffix,
                                                                   const std::filesystem::path& folder) {
  auto url = json_text_field(file, "url");
  if (!url) return std::unexpected(url.error());
  auto sha1 = json_text_field(file, "sha1");
  if (!sha1) return std::unexpected(sha1.error());
  auto name = json_text_field(file, name_key);
  if (!name) return std::unexpected(name.error());
  auto relative = checked_relative_path(*name + std::string(suffix));
  if (!relative) return std::unexpected(relative.error());
  return downloads::DownloadRequest{size_of(file), *url, folder / *relative, *sha1};
}

// Leaves out the files already in place with their size and SHA-1: a version that is
// complete costs no request and no engine work per file.
void drop_present(std::vector<downloads::DownloadRequest>& jobs) {
  std::erase_if(jobs, [](const downloads::DownloadRequest& job) {
    auto matches = downloads::file_matches(job.path, job.size, job.sha1, 1 << 17);
    return matches && *matches;
  });
}

}  // namespace

Machine this_machine() {
  Machine machine;
  struct utsname name {};
  if (::uname(&name) == 0) {
    std::string_view m = name.machine;
    if (m == "x86_64") machine.arch = "x86_64";
    else if (m == "aarch64" || m == "arm64") machine.arch = "arm64";
    else if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86") machine.arch = "x86";
    else machine.arch = std::string(m);
  }
  return machine;
}

bool library_allowed(const Json& library, const Machine& machine) {
  const Json* rules = library.is_object() && library.contains("rules") ? &library["rules"] : nullptr;
  if (!rules || !rules->is_array()) return true;
  for (auto it = rules->rbegin(); it != rules->rend(); ++it) {
    const Json& rule = *it;
    if (const Json* os = member(rule, "os"); os && os->is_object()) {
      if (const Json* name = member(*os, "name"); name && name->is_string() && name->get<std::string>() != machine.os)
        continue;
      // Natives of another architecture are of no use here.
      if (const Json* arch = member(*os, "arch"); arch && arch->is_string() && !same_arch(arch->get<std::string>(), machine.arch))
        continue;
    }
    const Json* action = member(rule, "action");
    return action && action->is_string() && action->get<std::string>() == "allow";
  }
  return false;
}

std::optional<std::string> native_classifier(const Json& library, const Machine& machine) {
  const Json* natives = member(library, "natives");
  if (!natives) return std::nullopt;
  const Json* text = member(*natives, machine.os);
  if (!text || !text->is_string()) return std::nullopt;
  std::string classifier = text->get<std::string>();
  const std::string bits = machine.arch == "x86" ? "32" : "64";
  for (auto at = classifier.find("${arch}"); at != std::string::npos; at = classifier.find("${arch}", at + bits.size()))
    classifier.replace(at, 7, bits);
  return classifier;
}

std::expected<GameFileJobs, std::string> game_file_jobs(const Json& version_file, const sources::MinecraftPin& pin,
                                                        const std::filesystem::path& root, const Machine& machine) {
  GameFileJobs jobs;
  const auto folder = root / "versions" / pin.version;

  const Json* downloads = member(version_file, "downloads");
  const Json* client = downloads ? member(*downloads, "client") : nullptr;
  if (!client) return std::unexpected(json_text_field(downloads ? *downloads : version_file, "client").error());
  std::string client_sha1 = pin.client_sha1;
  if (client_sha1.empty()) {
    auto listed = json_text_field(*client, "sha1");
    if (!listed) return std::unexpected(listed.error());
    client_sha1 = *listed;
  }
  auto client_url = json_text_field(*client, "url");
  if (!client_url) return std::unexpected(client_url.error());
  jobs.files.push_back({size_of(*client), *client_url, folder / (pin.version + ".jar"), client_sha1});

  const Json* libraries = member(version_file, "libraries");
  if (!libraries || !libraries->is_array()) return std::unexpected("The version file has no libraries");
  for (const auto& library : *libraries) {
    if (!library_allowed(library, machine)) continue;
    const Json* library_downloads = member(library, "downloads");
    if (!library_downloads) continue;
    if (const Json* artifact = member(*library_downloads, "artifact")) {
      auto job = listed_file(*artifact, "path", "", root / "libraries");
      if (!job) return std::unexpected(job.error());
      jobs.files.push_back(std::move(*job));
    }
    if (auto classifier = native_classifier(library, machine)) {
      const Json* classifiers = member(*library_downloads, "classifiers");
      if (const Json* native = classifiers ? member(*classifiers, *classifier) : nullptr) {
        auto job = listed_file(*native, "path", "", root / "libraries");
        if (!job) return std::unexpected(job.error());
        jobs.files.push_back(std::move(*job));
      }
    }
  }
  jobs.libraries = jobs.files.size() - 1;

  const Json* logging = member(version_file, "logging");
  const Json* logging_client = logging ? member(*logging, "client") : nullptr;
  if (const Json* file = logging_client ? member(*logging_client, "file") : nullptr) {
    auto job = listed_file(*file, "id", "", root / "assets" / "log_configs");
    if (!job) return std::unexpected(job.error());
    jobs.files.push_back(std::move(*job));
  }

  const Json* index = member(version_file, "assetIndex");
  if (!index) return std::unexpected(json_text_field(version_file, "assetIndex").error());
  auto index_job = listed_file(*index, "id", ".json", root / "assets" / "indexes");
  if (!index_job) return std::unexpected(index_job.error());
  jobs.asset_index = std::move(*index_job);
  return jobs;
}

std::expected<void, std::string> download_game_files(const sources::MinecraftPin& pin, const std::filesystem::path& root,
                                                     const Machine& machine, const std::atomic<bool>& cancel,
                                                     const sources::Fetcher& fetcher,
                                                     const std::function<void(const std::string&)>& progress) {
  // The id names folders and files: refused before any request or write.
  if (!files::safe_component(pin.version))
    return std::unexpected(fmt::format("The Minecraft version \"{}\" can't be a folder name", pin.version));
  auto shared = downloads::shared_client();
  if (!shared) return std::unexpected(shared.error());
  const auto engine = downloads::new_progress(*shared);
  auto say = [&](const std::string& line) {
    if (progress) progress(line);
  };

  const auto version_path = root / "versions" / pin.version / (pin.version + ".json");
  if (auto ensured = sources::ensure_version_file(pin, version_path, fetcher, progress); !ensured)
    return std::unexpected(ensured.error());
  auto version_file = read_json_file(version_path);
  if (!version_file) return std::unexpected(version_file.error());
  auto jobs = game_file_jobs(*version_file, pin, root, machine);
  if (!jobs) return std::unexpected(jobs.error());

  say(fmt::format("Downloading Minecraft {} from Mojang: the game and {} libraries", pin.version, jobs->libraries));

  auto objects = [&]() -> std::expected<std::vector<downloads::DownloadRequest>, std::string> {
    auto index = downloads::download_file(engine, *jobs->asset_index, cancel);
    if (!index) return std::unexpected(index.error());
    return asset_object_jobs(jobs->asset_index->path, root);
  }();

  drop_present(jobs->files);
  if (objects) {
    say(fmt::format("Downloading the sounds ({} files)", objects->size()));
    drop_present(*objects);
    auto both = downloads::download_two_reporting(engine, jobs->files, *objects, cancel, progress);
    if (!both) return std::unexpected(both.error());
    if (*both) {
      if (**both == downloads::cancel_text) return std::unexpected(**both);
      say("The sounds could not all be downloaded: " + **both);
    }
    return {};
  }
  if (objects.error() == downloads::cancel_text) return std::unexpected(objects.error());
  auto files_only = downloads::run_batch_with_progress(engine, jobs->files, progress, cancel);
  if (!files_only) return std::unexpected(files_only.error());
  say("The sounds could not all be downloaded: " + objects.error());
  return {};
}

}  // namespace corvane::mojang
