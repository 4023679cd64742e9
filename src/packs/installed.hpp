#pragma once

// Whether an optional dependency of a content version is a Java mod, which the Corvane
// client cannot load (the install then notes that some features may be missing).

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::installed {

struct OptionalDependency {
  std::optional<std::string> project_id;
  std::optional<std::string> version_id;
};

struct ProjectDetails {
  std::string kind;  // "mod", "resource-pack", "data-pack", "shader", "modpack"
  std::vector<std::string> loaders;
};

// The calls the check makes: Modrinth's answer for a version id, and the content source's
// project details for a project id. Their failures are passed on as they are.
struct DependencyLookups {
  std::function<std::expected<nlohmann::json, std::string>(const std::string& version_id)> version;
  std::function<std::expected<ProjectDetails, std::string>(const std::string& project_id)> project;
};

// A dependency naming nothing counts as one; a version is followed to its project; a
// project is a Java mod when it is a mod for forge, quilt, fabric or neoforge.
std::expected<bool, std::string> optional_dependency_is_java_mod(const OptionalDependency& dependency,
                                                                 const DependencyLookups& lookups);

}  // namespace corvane::installed
