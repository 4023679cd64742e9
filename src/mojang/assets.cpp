#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "backend/endpoints.hpp"
#include "mojang/mojang.hpp"

namespace corvane::mojang {

std::expected<std::vector<downloads::DownloadRequest>, std::string> object_jobs_from_index(
    const Json& index, const std::filesystem::path& root) {
  auto objects = index.is_object() ? index.find("objects") : index.end();
  if (!index.is_object() || objects == index.end() || !objects->is_object())
    return std::unexpected("The asset index has no objects");

  // Hashes are lower-cased first, so that one object written two ways is fetched once and
  // lands where the game looks for it.
  auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  std::unordered_map<std::string, std::uint64_t> sizes;
  std::vector<std::string> hashes;
  hashes.reserve(objects->size());
  for (const auto& [name, entry] : objects->items()) {
    if (!entry.is_object()) continue;
    auto hash = entry.find("hash");
    if (hash == entry.end() || !hash->is_string()) continue;
    std::string text = lower(hash->get<std::string>());
    if (auto size = entry.find("size"); size != entry.end() && size->is_number_integer() &&
                                        (size->is_number_unsigned() || size->get<std::int64_t>() >= 0))
      sizes[text] = size->get<std::uint64_t>();
    hashes.push_back(std::move(text));
  }
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());

  const std::string base = endpoints::url(endpoints::mojang_resources);
  std::vector<downloads::DownloadRequest> jobs;
  jobs.reserve(hashes.size());
  for (auto& hash : hashes) {
    const bool hex = hash.size() == 40 && std::all_of(hash.begin(), hash.end(), [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                     });
    if (!hex) return std::unexpected(fmt::format("Bad asset hash {} in the asset index", hash));
    const std::string prefix = hash.substr(0, 2);
    std::optional<std::uint64_t> size;
    if (auto it = sizes.find(hash); it != sizes.end()) size = it->second;
    jobs.push_back({size, fmt::format("{}/{}/{}", base, prefix, hash), root / "assets" / "objects" / prefix / hash, hash});
  }
  return jobs;
}

std::expected<std::vector<downloads::DownloadRequest>, std::string> asset_object_jobs(
    const std::filesystem::path& index_path, const std::filesystem::path& root) {
  auto index = read_json_file(index_path);
  if (!index) return std::unexpected(index.error());
  return object_jobs_from_index(*index, root);
}

std::expected<std::vector<downloads::DownloadRequest>, std::string> missing_asset_objects(
    const std::filesystem::path& index_path, const std::filesystem::path& assets) {
  auto jobs = asset_object_jobs(index_path, assets.parent_path());
  if (!jobs) return jobs;
  std::erase_if(*jobs, [](const downloads::DownloadRequest& job) {
    auto matches = downloads::file_matches(job.path, job.size, job.sha1, 1 << 16);
    return matches && *matches;
  });
  return jobs;
}

std::expected<void, std::string> download_asset_objects(const downloads::DownloadEngine& engine,
                                                        std::vector<downloads::DownloadRequest> objects,
                                                        const std::atomic<bool>& cancel,
                                                        const std::function<void(const std::string&)>& progress) {
  if (progress) progress(fmt::format("Downloading the sounds ({} files)", objects.size()));
  return downloads::run_batch_with_progress(engine, objects, progress, cancel);
}

}  // namespace corvane::mojang
