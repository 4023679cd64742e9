#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "corvane/base/digest.hpp"
#include "loaders/forge_install.hpp"

namespace corvane::forge_install {

namespace {

std::optional<std::string> non_empty_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

struct Download {
  std::filesystem::path file;
  std::string url;
  std::optional<std::string> sha1;
};

}  // namespace

std::expected<LibraryArtifact, std::string> library_artifact(const Json& entry) {
  const Json* artifact = nullptr;
  if (entry.is_object()) {
    auto downloads = entry.find("downloads");
    if (downloads != entry.end() && downloads->is_object()) {
      auto found = downloads->find("artifact");
      if (found != downloads->end() && found->is_object()) artifact = &*found;
    }
  }
  LibraryArtifact library;
  if (artifact && artifact->contains("path") && (*artifact)["path"].is_string()) {
    library.path = (*artifact)["path"].get<std::string>();
  } else {
    auto name = entry.is_object() ? entry.find("name") : entry.end();
    if (!entry.is_object() || name == entry.end() || !name->is_string())
      return std::unexpected(std::string("A library has no name"));
    auto path = loaders::maven_path(name->get<std::string>());
    if (!path) return std::unexpected(path.error());
    library.path = std::move(*path);
  }
  if (artifact) {
    library.sha1 = non_empty_text(*artifact, "sha1");
    library.url = non_empty_text(*artifact, "url");
  }
  return library;
}

std::expected<std::vector<PendingLibrary>, std::string> install_libraries(const std::vector<Json>& entries,
                                                                          const std::filesystem::path& game_root,
                                                                          const Archive& installer,
                                                                          const sources::Fetcher& fetcher) {
  const auto libraries = game_root / "libraries";
  std::vector<Download> downloads;
  std::vector<PendingLibrary> pending;
  for (const auto& entry : entries) {
    auto artifact = library_artifact(entry);
    if (!artifact) return std::unexpected(artifact.error());
    auto relative = mojang::checked_relative_path(artifact->path, "the installer's libraries");
    if (!relative) return std::unexpected(relative.error());
    const auto file = libraries / *relative;
    // A file on disk counts only against a digest: the listed one, the jar's copy, or (for a
    // download) the repository's companion file, which the download step asks for.
    if (artifact->sha1 && sources::file_sha1(file) == *artifact->sha1) continue;
    if (auto bytes = read_archive_entry(installer, "maven/" + artifact->path)) {
      const auto carried = digest::sha1_hex(*bytes);
      if (artifact->sha1 && carried != *artifact->sha1)
        return std::unexpected(
            fmt::format("The installer's {} is not the one listed ({})", artifact->path, *artifact->sha1));
      if (sources::file_sha1(file) == carried) continue;
      if (auto written = sources::write_file(file, *bytes); !written) return std::unexpected(written.error());
      continue;
    }
    if (artifact->url)
      downloads.push_back({file, *artifact->url, artifact->sha1});
    else
      pending.push_back({file, artifact->sha1});
  }
  if (downloads.empty()) return pending;

  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::optional<std::string> failure;
  auto worker = [&] {
    while (true) {
      const std::size_t index = next.fetch_add(1);
      if (index >= downloads.size()) return;
      const auto& download = downloads[index];
      // A library that lists no digest is checked against its repository's ".sha1" companion:
      // unchecked bytes never land among the game's libraries.
      std::string expected;
      std::optional<std::string> error;
      if (download.sha1) {
        expected = *download.sha1;
      } else if (auto companion = fetcher.fetch(download.url + ".sha1")) {
        expected = loaders::first_word(*companion);
      } else {
        error = loaders::url_error(download.url + ".sha1", companion.error());
      }
      if (!error && !download.sha1 && sources::file_sha1(download.file) == expected) continue;
      if (!error) {
        auto bytes = sources::fetch_pinned(fetcher, download.url, expected);
        if (!bytes)
          error = loaders::url_error(download.url, bytes.error());
        else if (auto written = sources::write_file(download.file, *bytes); !written)
          error = written.error();
      }
      if (error) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::move(*error);
      }
    }
  };
  std::vector<std::jthread> threads;
  const std::size_t count = std::min<std::size_t>(downloads.size(), 8);
  for (std::size_t i = 0; i < count; ++i) threads.emplace_back(worker);
  threads.clear();
  if (failure) return std::unexpected(*failure);
  return pending;
}

}  // namespace corvane::forge_install
