#include "native_mods/native_mods.hpp"

#include <cstdlib>

#include "backend/not_built.hpp"

namespace corvane::native_mods {

std::optional<int> internals_check_wrapper() {
  if (!std::getenv("CORVANE_INTERNALS_CHECK_MOD")) return std::nullopt;
  return backend::not_built_yet("the internals check of native mods");
}

}  // namespace corvane::native_mods
