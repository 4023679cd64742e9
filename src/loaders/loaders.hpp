#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::loaders {

// A failed download as the user reads it: the address, a space, the reason.
std::string url_error(std::string_view url, std::string_view error);

// A loader version as the version lists show it.
struct Listed {
  std::string version;
  bool stable = false;
  bool operator==(const Listed&) const = default;
};

// Forge's names of one Minecraft version ("1.20.1-47.2.0" gives "47.2.0"), in input order;
// stable when not newer than the recommended version, every one when there is none.
std::vector<Listed> forge_listed_versions(const std::vector<std::string>& names, std::string_view minecraft,
                                          const std::optional<std::string>& recommended);

}  // namespace corvane::loaders
