#include "corvane/base/assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace corvane::detail {

void assertion_failed(const char* expression, const char* message, const char* file, int line) {
  std::fprintf(stderr, "internal error: %s (%s) at %s:%d\n", message, expression, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace corvane::detail
