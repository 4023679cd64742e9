#include "instances/release_hooks.hpp"

#include <algorithm>

#include "backend/settings_file.hpp"
#include "backend/versions.hpp"
#include "instances/versions.hpp"

namespace corvane::instances {

namespace {

std::expected<std::vector<BuildUse>, std::string> current_uses() {
  auto installed = backend::launcher_home_installed_versions();
  if (!installed) return std::unexpected(installed.error());
  auto settings = settings_file::load_checked();
  if (!settings) return std::unexpected(settings.error());
  return versions_in_use(*installed, *settings);
}

class StoreInstances final : public releases::InstanceVersions {
 public:
  std::expected<std::vector<std::string>, std::string> versions_in_use() override {
    auto uses = current_uses();
    if (!uses) return std::unexpected(uses.error());
    std::vector<std::string> out;
    for (auto& [tag, name] : *uses)
      if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(std::move(tag));
    return out;
  }
  std::expected<std::vector<std::string>, std::string> users_of_version(std::string_view tag) override {
    auto uses = current_uses();
    if (!uses) return std::unexpected(uses.error());
    std::vector<std::string> out;
    for (auto& [used, name] : *uses)
      if (used == tag) out.push_back(std::move(name));
    return out;
  }
  std::expected<void, std::string> set_selected_version(std::string_view tag) override {
    return instances::set_selected_version(std::string(tag));
  }
};

}  // namespace

std::unique_ptr<releases::InstanceVersions> store_instance_versions() { return std::make_unique<StoreInstances>(); }

}  // namespace corvane::instances
