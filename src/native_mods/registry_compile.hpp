#pragma once

// Steps of compiling the native mods' shared dependency set with cargo.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::registry_compile {

// One package of `cargo metadata`'s package list, as far as the build reads it.
struct CargoPackage {
  std::string name;
  std::string version;
  std::string id;
  std::filesystem::path manifest_path;
};

// For each staged mod folder in order, the first package whose manifest is that folder's
// Cargo.toml (paths compared component by component); "Cargo metadata: missing staged mod"
// when one has none.
std::expected<std::vector<CargoPackage>, std::string> staged_mod_package(
    const std::vector<std::filesystem::path>& staged, const std::vector<CargoPackage>& packages);

}  // namespace corvane::registry_compile
