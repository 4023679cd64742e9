#pragma once

#include <string_view>

namespace corvane::backend {

// Prints that a feature is not part of this build yet, on one line to standard error, and
// gives the exit code for it (1).
int not_built_yet(std::string_view feature);

}  // namespace corvane::backend
