#pragma once

// What the player reads when a native build refuses a mod or fails on undeclared internals.

#include <string>
#include <string_view>

#include "native_mods/coded_texts.hpp"

namespace corvane::native_mods {

// A mod with build steps or build options of its own is refused with a sentence that says
// where the problem is; any other error is shown as it is.
std::string refusal_text(const NativePrepareError& error);

// The failure text of a build step, with the hint to declare game internals on a line of its
// own when the compiler could not resolve a path into them.
std::string with_internals_hint(std::string_view failure);

}  // namespace corvane::native_mods
