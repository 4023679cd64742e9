#pragma once

// What the release road asks of the instance list and of the client preparation, behind
// small interfaces: those areas sit beside this one, and the program installs their
// implementations at start. Until then the defaults below answer.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::releases {

class InstanceVersions {
 public:
  virtual ~InstanceVersions() = default;
  // The versions that instances play; an error when that cannot be answered.
  virtual std::expected<std::vector<std::string>, std::string> versions_in_use() = 0;
  // The names of the instances that play `tag`.
  virtual std::expected<std::vector<std::string>, std::string> users_of_version(std::string_view tag) = 0;
  // Points the selected instance at `tag` after an explicit install.
  virtual std::expected<void, std::string> set_selected_version(std::string_view tag) = 0;
};

// The client preparation's operations this road uses. Until the preparation is built, the
// default answers that nothing is prepared, nothing is known to be missing and nothing can be
// copied.
class PreparationSide {
 public:
  virtual ~PreparationSide() = default;
  // Whether the build's resources are prepared.
  virtual bool version_is_prepared(std::string_view tag) = 0;
  // The asset groups a prepared client data folder lacks, by key ("packs", "panorama",
  // "fonts", "languages", "sounds").
  virtual std::vector<std::string> missing_assets(const std::filesystem::path& data_folder) = 0;
  // Copies one group into the client data folder from a Minecraft folder.
  virtual std::expected<void, std::string> copy_group(std::string_view key, const std::filesystem::path& data_folder,
                                                      const std::filesystem::path& minecraft) = 0;
  // Whether the client data folder holds complete prepared resources.
  virtual bool resources_complete(const std::filesystem::path& data_folder) = 0;
};

// The built-in Corvane instance alone: it plays the settings' selected version.
std::unique_ptr<InstanceVersions> settings_instance_versions();

InstanceVersions& instance_versions();
void set_instance_versions(std::unique_ptr<InstanceVersions> implementation);
PreparationSide& preparation_side();
void set_preparation_side(std::unique_ptr<PreparationSide> implementation);

}  // namespace corvane::releases
