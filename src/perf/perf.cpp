#include "perf/perf.hpp"

namespace corvane::perf {

Clock::Instant start_instant() {
  static const Clock::Instant instant = clock().now();
  return instant;
}

}  // namespace corvane::perf
