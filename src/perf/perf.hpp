#pragma once

#include "corvane/base/clock.hpp"

namespace corvane::perf {

// The process's start instant, fixed by its first use (the start-up road's step that fixes it).
Clock::Instant start_instant();

}  // namespace corvane::perf
