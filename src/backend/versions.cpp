#include "backend/versions.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "backend/data_location.hpp"

namespace corvane::backend {

std::expected<std::vector<std::string>, std::string> installed_versions_in(const std::filesystem::path& launcher_home) {
  std::vector<std::string> tags;
  const auto folder = launcher_home / "versions";
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec == std::errc::no_such_file_or_directory) return tags;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (it->is_directory(entry_ec) && std::filesystem::exists(it->path() / ".installed", entry_ec))
      tags.push_back(it->path().filename().string());
  }
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  std::sort(tags.begin(), tags.end());
  return tags;
}

std::vector<std::string> installed_versions() {
  return installed_versions_in(data_location::launcher_home()).value_or(std::vector<std::string>{});
}

}  // namespace corvane::backend
