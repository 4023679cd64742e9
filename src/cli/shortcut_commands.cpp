#include "cli/shortcut_commands.hpp"

#include <fmt/format.h>

#include "backend/self_update.hpp"
#include "cli/output.hpp"
#include "shortcut/shortcut.hpp"

namespace corvane::cli {

CommandResult run_instance_shortcut(const std::string& id, const std::string& name, bool remove, bool json) {
  auto paths = remove ? shortcut::remove_instance_shortcut(id)
                      : shortcut::create_instance_shortcut(backend::program_path(), id, name);
  if (!paths) return CommandResult::fail(paths.error());
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["instance"] = id;
    out["paths"] = nlohmann::ordered_json::array();
    for (const auto& path : *paths) out["paths"].push_back(path.string());
    print_json(std::move(out));
    return CommandResult::success();
  }
  if (remove && paths->empty()) print_line(fmt::format("{} has no shortcut.", name));
  for (const auto& path : *paths)
    print_line(fmt::format("{}: {}", remove ? "Moved to the trash" : "Made", path.string()));
  return CommandResult::success();
}

}  // namespace corvane::cli
