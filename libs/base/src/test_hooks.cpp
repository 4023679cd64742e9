#include "corvane/base/test_hooks.hpp"

#include <cstdlib>

namespace corvane::test_hooks {

std::optional<std::filesystem::path> extra_root_certificates() {
  if constexpr (!enabled) return std::nullopt;
  const char* file = std::getenv("CORVANE_TEST_CA_FILE");
  if (!file || !*file) return std::nullopt;
  return std::filesystem::path(file);
}

}  // namespace corvane::test_hooks
