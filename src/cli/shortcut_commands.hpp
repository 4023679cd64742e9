#pragma once

#include <string>

#include "cli/dispatch.hpp"

namespace corvane::cli {

// `instance shortcut ID [--remove]`: makes the instance's desktop shortcut, or moves its
// shortcuts to the trash. The caller has found the instance and passes its id and name.
CommandResult run_instance_shortcut(const std::string& id, const std::string& name, bool remove, bool json);

}  // namespace corvane::cli
