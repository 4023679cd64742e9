#include "packs/installed.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace corvane::installed {

std::expected<bool, std::string> optional_dependency_is_java_mod(const OptionalDependency& dependency,
                                                                 const DependencyLookups& lookups) {
  std::string project;
  if (dependency.version_id) {
    auto answer = lookups.version(*dependency.version_id);
    if (!answer) return std::unexpected(answer.error());
    auto id = answer->is_object() ? answer->find("project_id") : answer->end();
    if (!answer->is_object() || id == answer->end() || !id->is_string())
      return std::unexpected(std::string("Modrinth did not identify the project for an optional dependency."));
    project = id->get<std::string>();
  } else if (dependency.project_id) {
    project = *dependency.project_id;
  } else {
    return true;
  }
  auto details = lookups.project(project);
  if (!details) return std::unexpected(details.error());
  static constexpr std::array<std::string_view, 4> java{"forge", "quilt", "fabric", "neoforge"};
  return details->kind == "mod" && std::any_of(details->loaders.begin(), details->loaders.end(), [](const auto& l) {
           return std::find(java.begin(), java.end(), l) != java.end();
         });
}

}  // namespace corvane::installed
