#include "cli/instance_output.hpp"

#include <fmt/format.h>

#include "corvane/base/text.hpp"

namespace corvane::cli {

std::string instance_line(const InstanceShown& instance, bool selected) {
  const auto& record = instance.record;
  std::string version;
  if (instance.minecraft) {
    version = fmt::format("  Minecraft {} (Java Edition)", *instance.minecraft);
    if (instance.loader) version += fmt::format(" with {} {}", instance.loader->first, instance.loader->second);
  } else if (record.version) {
    version = "  " + record.version_label.value_or(*record.version);
  }
  const std::string group = record.group ? fmt::format("  [{}]", *record.group) : std::string();
  const std::string played = instance.played ? fmt::format("  {} played", *instance.played) : std::string();
  return fmt::format("{} {} ({}){}{}{}\n    {}\n", selected ? "*" : " ", record.name, record.id, version, group, played,
                     text::lossy_utf8(record.home.native()));
}

}  // namespace corvane::cli
