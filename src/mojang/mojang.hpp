#pragma once

// Mojang's documents and the game files of a version: reading version files, asset indexes
// and runtime manifests, and the download jobs they name.
//
// The file-count batch runner of the game files: a fixed pool of workers over a list of
// files, a progress line about once a second, and one summary error.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "corvane/base/clock.hpp"
#include "downloads/downloads.hpp"
#include "sources/sources.hpp"

namespace corvane::mojang {

// What a file-count batch needs from its caller.
template <class File>
struct FileBatchContext {
  // The per-file step: keep a file already present with its listed SHA-1, or fetch it through
  // the caller's fetch operation, check it and store it.
  std::function<std::expected<void, std::string>(const File&)> step;
  // How the first error names its file.
  std::function<std::string(const File&)> name;
  // The caller's cancel flag.
  const std::atomic<bool>* cancel = &downloads::never_cancelled();
};

// None when every file succeeded; else the first error ("{file} {error}"), unchanged with the
// stop flag or for a cancel, otherwise "{failed} of {total} files failed, the first: {error}".
template <class File>
std::optional<std::string> run_file_batch(std::span<const File> files, std::size_t worker_limit,
                                          const FileBatchContext<File>& context,
                                          const std::function<void(const std::string&)>& progress,
                                          bool stop_at_first_failure) {
  auto& counts = downloads::file_count_progress();
  const std::uint64_t total = files.size();
  counts.done = 0;
  counts.total = total;

  const std::size_t workers =
      worker_limit == 0 ? 1 : std::max<std::size_t>(1, std::min<std::size_t>(worker_limit, files.size()));
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = workers;
  std::optional<std::string> first;
  std::uint64_t failed = 0;

  auto work = [&] {
    while (true) {
      {
        std::lock_guard lock(mutex);
        if (context.cancel->load()) {
          if (!first) first = std::string(downloads::cancel_text);
          break;
        }
        if (stop_at_first_failure && first) break;
      }
      const std::size_t index = next.fetch_add(1);
      if (index >= files.size()) break;
      auto result = context.step(files[index]);
      counts.done.fetch_add(1);
      if (!result) {
        std::lock_guard lock(mutex);
        ++failed;
        if (!first) first = fmt::format("{} {}", context.name(files[index]), result.error());
      }
    }
    std::lock_guard lock(mutex);
    --running;
    ended.notify_all();
  };

  // The second counts from before the workers start: a first file that is slow to begin must
  // not push the first line back.
  auto last_line = clock().now();
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) pool.emplace_back(work);
  {
    std::unique_lock lock(mutex);
    while (!ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
      const auto now = clock().now();
      if (progress && now - last_line >= std::chrono::seconds(1)) {
        last_line = now;
        lock.unlock();
        progress(fmt::format("{} of {} files", counts.done.load(), total));
        lock.lock();
      }
    }
  }
  pool.clear();
  counts.total = 0;

  if (!first) return std::nullopt;
  if (stop_at_first_failure || *first == downloads::cancel_text) return first;
  return fmt::format("{} of {} files failed, the first: {}", failed, total, *first);
}

// ---------------------------------------------------------------------------------------------
// Documents

using Json = nlohmann::json;

// Deeper documents are refused before they are parsed.
inline constexpr std::size_t max_json_depth = 128;

// Parses a whole document; only white space may follow the value. The error is the reader's
// message (nesting beyond `max_json_depth` included).
std::expected<Json, std::string> parse_json(std::string_view text);
// The same, keeping the order of object keys (files that are rewritten as they came).
using OrderedJson = nlohmann::ordered_json;
std::expected<OrderedJson, std::string> parse_ordered_json(std::string_view text);

// The text at `key`, else "{document} has no {key} in {object as compact JSON}"; a long object
// is shown by its first bytes only, so a hostile document cannot make a huge message.
std::expected<std::string, std::string> json_text_field(const Json& object, std::string_view key,
                                                        std::string_view document = "The version file");

// The whole file parsed; errors read "{path}: {reason}".
std::expected<Json, std::string> read_json_file(const std::filesystem::path& path);

// A relative path from a version file or manifest when every component is a plain name (no
// backslash, no leading slash, no drive, no "." or ".."), else
// "Unsafe path {text} in {where}".
std::expected<std::filesystem::path, std::string> checked_relative_path(std::string_view text,
                                                                        std::string_view where = "the version file");

// "Mojang's {kind} manifest: {error}".
std::string manifest_error_text(std::string_view kind, std::string_view error);

// ---------------------------------------------------------------------------------------------
// Game files of a version

// What a library rule is evaluated against.
struct Machine {
  std::string os = "linux";
  std::string arch = "x86_64";  // the machine's architecture in Mojang's words
};
// This computer.
Machine this_machine();

// Whether a library's "rules" let it be used on this machine (an absent list allows it).
bool library_allowed(const Json& library, const Machine& machine);
// The natives classifier of a library on this machine, none when it has none.
std::optional<std::string> native_classifier(const Json& library, const Machine& machine);

// Every file of a version except the asset objects, in download order: the client jar,
// the libraries, then the logging file. The asset index job comes apart.
struct GameFileJobs {
  std::vector<downloads::DownloadRequest> files;
  std::size_t libraries = 0;
  std::optional<downloads::DownloadRequest> asset_index;
};
std::expected<GameFileJobs, std::string> game_file_jobs(const Json& version_file, const sources::MinecraftPin& pin,
                                                        const std::filesystem::path& root, const Machine& machine);

// Makes sure the version's files are in `root`: version file, client jar, libraries with
// this machine's natives, logging file, asset index and objects. Sounds that fail are told
// to `progress` and do not fail the call (a cancel does).
std::expected<void, std::string> download_game_files(const sources::MinecraftPin& pin, const std::filesystem::path& root,
                                                     const Machine& machine, const std::atomic<bool>& cancel,
                                                     const sources::Fetcher& fetcher,
                                                     const std::function<void(const std::string&)>& progress);

// ---------------------------------------------------------------------------------------------
// Asset index and objects

// The object jobs of a parsed index, one per distinct hash, in hash order; hashes are
// lower-cased first.
std::expected<std::vector<downloads::DownloadRequest>, std::string> object_jobs_from_index(
    const Json& index, const std::filesystem::path& root);
// The same from the index file.
std::expected<std::vector<downloads::DownloadRequest>, std::string> asset_object_jobs(
    const std::filesystem::path& index_path, const std::filesystem::path& root);
// The objects of an index that are missing or wrong under `assets` (the game root's assets folder).
std::expected<std::vector<downloads::DownloadRequest>, std::string> missing_asset_objects(
    const std::filesystem::path& index_path, const std::filesystem::path& assets);
// Reports "Downloading the sounds ({n} files)" and downloads the objects.
std::expected<void, std::string> download_asset_objects(const downloads::DownloadEngine& engine,
                                                        std::vector<downloads::DownloadRequest> objects,
                                                        const std::atomic<bool>& cancel,
                                                        const std::function<void(const std::string&)>& progress);

// ---------------------------------------------------------------------------------------------
// Java runtimes

// The runtime index's platform key of this machine.
std::string runtime_platform(const Machine& machine);

// The manifest that Mojang's runtime index names for a component on a platform.
struct RuntimeManifestRef {
  std::string url;
  std::string sha1;
  std::string name;  // the runtime's version name, else the component
};
std::expected<RuntimeManifestRef, std::string> runtime_manifest_ref(std::string_view index_text,
                                                                    std::string_view component,
                                                                    std::string_view platform);

// What a runtime manifest puts into a runtime folder. Paths are below `target`; link keys are
// relative to it, their targets as Mojang writes them.
struct RuntimeLink {
  std::filesystem::path key;
  std::string target;
};
struct RuntimePlan {
  std::vector<downloads::DownloadRequest> files;
  std::vector<std::filesystem::path> executables;
  std::vector<std::filesystem::path> folders;
  std::vector<RuntimeLink> links;
};
// Refuses a path that is not plain, an entry below a link, and a link whose target is not
// "../" steps then plain names or climbs above the folder: the kernel resolves ".." after a
// link from where the link points, so only that form keeps every link inside.
std::expected<RuntimePlan, std::string> runtime_plan(std::string_view manifest_text, std::string_view component,
                                                     const std::filesystem::path& target);

// Downloads Mojang's runtime `component` into runtime_root/component/platform/component and
// gives that folder. A runtime that Mojang changed is installed into a fresh folder that then
// takes the old one's place, so one folder never mixes two versions.
std::expected<std::filesystem::path, std::string> download_java_runtime(
    std::string_view component, const std::filesystem::path& runtime_root, const Machine& machine,
    const sources::Fetcher& fetcher, const std::atomic<bool>& cancel,
    const std::function<void(const std::string&)>& progress);

// ---------------------------------------------------------------------------------------------
// Fetches through the shared download engine

// A fetcher over the process-wide engine's document GET, with the given cancel flag.
class EngineFetcher : public sources::Fetcher {
 public:
  explicit EngineFetcher(const std::atomic<bool>& cancel = downloads::never_cancelled()) : cancel_(cancel) {}
  std::expected<std::string, std::string> fetch(std::string_view url) const override;

 private:
  const std::atomic<bool>& cancel_;
};

}  // namespace corvane::mojang
