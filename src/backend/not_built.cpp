#include "backend/not_built.hpp"

#include <cstdio>
#include <fmt/format.h>

namespace corvane::backend {

int not_built_yet(std::string_view feature) {
  fmt::print(stderr, "Corvane Launcher: {} is not built yet.\n", feature);
  std::fflush(stderr);
  return 1;
}

}  // namespace corvane::backend
