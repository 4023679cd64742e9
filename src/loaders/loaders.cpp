#include "loaders/loaders.hpp"

#include <fmt/format.h>

#include "loaders/version_order.hpp"

namespace corvane::loaders {

std::string url_error(std::string_view url, std::string_view error) { return fmt::format("{} {}", url, error); }

std::vector<Listed> forge_listed_versions(const std::vector<std::string>& names, std::string_view minecraft,
                                          const std::optional<std::string>& recommended) {
  std::optional<version_order::VersionKey> ceiling;
  if (recommended) ceiling = version_order::version_key(*recommended);
  const std::string prefix = fmt::format("{}-", minecraft);
  std::vector<Listed> out;
  for (const auto& name : names) {
    if (!name.starts_with(prefix)) continue;
    auto version = name.substr(prefix.size());
    bool stable = !ceiling || version_order::version_key(version) <= *ceiling;
    out.push_back({std::move(version), stable});
  }
  return out;
}

}  // namespace corvane::loaders
