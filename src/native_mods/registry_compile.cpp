#include "native_mods/registry_compile.hpp"

#include <algorithm>

namespace corvane::registry_compile {

namespace fs = std::filesystem;

std::expected<std::vector<CargoPackage>, std::string> staged_mod_package(const std::vector<fs::path>& staged,
                                                                         const std::vector<CargoPackage>& packages) {
  std::vector<CargoPackage> out;
  out.reserve(staged.size());
  for (const fs::path& folder : staged) {
    const fs::path manifest = folder / "Cargo.toml";
    // path equality compares element by element, so "a//b" and "a/b" are the same place.
    auto found = std::find_if(packages.begin(), packages.end(),
                              [&](const CargoPackage& package) { return package.manifest_path == manifest; });
    if (found == packages.end()) return std::unexpected(std::string("Cargo metadata: missing staged mod"));
    out.push_back(*found);
  }
  return out;
}

}  // namespace corvane::registry_compile
