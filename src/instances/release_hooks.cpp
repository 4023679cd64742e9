#include "instances/release_hooks.hpp"

#include <algorithm>

#include "backend/data_location.hpp"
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
  // Only a pin holds a build: an instance that follows its channel moves on when it goes.
  std::expected<std::vector<std::string>, std::string> users_of_version(std::string_view tag) override {
    auto store = read_instances_json(data_location::launcher_home());
    if (!store) return std::unexpected(store.error());
    auto list = all_instances(data_location::game_home(), *store);
    if (!list) return std::unexpected(list.error());
    std::vector<std::string> out;
    for (const auto& instance : *list)
      if (!instance.java && instance.version == tag) out.push_back(instance.name);
    return out;
  }
  // The selection of the settings, as the built-in instance plays it.
  std::expected<void, std::string> set_selected_version(std::string_view tag) override {
    return releases::settings_instance_versions()->set_selected_version(tag);
  }
};

}  // namespace

std::unique_ptr<releases::InstanceVersions> store_instance_versions() { return std::make_unique<StoreInstances>(); }

}  // namespace corvane::instances
