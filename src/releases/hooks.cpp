#include "releases/hooks.hpp"

#include "backend/settings_file.hpp"
#include "corvane/base/side_slot.hpp"
#include "releases/prepared.hpp"

namespace corvane::releases {

namespace {

class SettingsInstance final : public InstanceVersions {
 public:
  std::expected<std::vector<std::string>, std::string> versions_in_use() override {
    auto settings = settings_file::load_checked();
    if (!settings) return std::unexpected(settings.error());
    std::vector<std::string> out;
    if (settings->selected) out.push_back(*settings->selected);
    return out;
  }
  std::expected<std::vector<std::string>, std::string> users_of_version(std::string_view) override {
    // The built-in instance moves to another version when its own is removed.
    return std::vector<std::string>{};
  }
  std::expected<void, std::string> set_selected_version(std::string_view tag) override {
    auto settings = settings_file::load_checked();
    if (!settings) return std::unexpected(settings.error());
    settings->selected = std::string(tag);
    settings->following.reset();
    return settings_file::save(*settings);
  }
};

// The preparation is not built yet: nothing is prepared, so nothing is missing either.
class NoPreparation final : public PreparationSide {
 public:
  bool version_is_prepared(std::string_view) override { return false; }
  std::vector<std::string> missing_assets(const std::filesystem::path&) override { return {}; }
  std::expected<void, std::string> copy_group(std::string_view, const std::filesystem::path&,
                                              const std::filesystem::path&) override {
    return std::unexpected(std::string("preparing builds is not built yet"));
  }
  bool resources_complete(const std::filesystem::path&) override { return false; }
};

SideSlot<InstanceVersions> instances_slot(settings_instance_versions);
SideSlot<PreparationSide> preparation_slot([]() -> std::unique_ptr<PreparationSide> {
  return std::make_unique<NoPreparation>();
});

}  // namespace

std::unique_ptr<InstanceVersions> settings_instance_versions() { return std::make_unique<SettingsInstance>(); }

InstanceVersions& instance_versions() { return instances_slot.get(); }

void set_instance_versions(std::unique_ptr<InstanceVersions> implementation) {
  instances_slot.set(std::move(implementation));
}

PreparationSide& preparation_side() { return preparation_slot.get(); }

void set_preparation_side(std::unique_ptr<PreparationSide> implementation) {
  preparation_slot.set(std::move(implementation));
  // Answers kept from the side being replaced no longer hold.
  forget_prepared_answers();
}

}  // namespace corvane::releases
