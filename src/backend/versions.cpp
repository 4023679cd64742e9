#include "backend/versions.hpp"

#include <algorithm>

#include "backend/data_location.hpp"

namespace corvane::backend {

std::vector<std::string> installed_versions() {
  std::vector<std::string> tags;
  std::error_code ec;
  std::filesystem::directory_iterator it(data_location::launcher_home() / "versions", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (it->is_directory(entry_ec) && std::filesystem::exists(it->path() / ".installed", entry_ec))
      tags.push_back(it->path().filename().string());
  }
  if (ec) return {};
  std::sort(tags.begin(), tags.end());
  return tags;
}

}  // namespace corvane::backend
