#include "native_mods/registry_rustc.hpp"

#include <cstdlib>

#include "backend/not_built.hpp"

namespace corvane::registry_rustc {

std::optional<int> run_as_rustc_adapter() {
  if (!std::getenv("CORVANE_NATIVE_REGISTRY_RUSTC_PLAN")) return std::nullopt;
  return backend::not_built_yet("the rustc adapter of native builds");
}

}  // namespace corvane::registry_rustc
