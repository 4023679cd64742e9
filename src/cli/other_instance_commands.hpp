#pragma once

// `instance others` and `instance copy-from`: other launchers' instances, listed and copied.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"
#include "import/other_launchers.hpp"
#include "instances/store.hpp"

namespace corvane::cli {

// In the named folder ("{} isn't a folder." when it is none), else in the known places.
std::expected<std::vector<import::OtherInstance>, std::string> find_other_instances(
    const std::optional<std::filesystem::path>& folder);
std::string no_other_instances_message(const std::optional<std::filesystem::path>& folder);
nlohmann::ordered_json other_instance_json(const import::OtherInstance& instance);

CommandResult run_instance_others(const InstanceCommand::Others& command, bool json);
// The new instance; the caller prints it.
std::expected<instances::Instance, std::string> copy_from_other_launcher(const InstanceCommand::CopyFrom& command);

}  // namespace corvane::cli
