#pragma once

#include "corvane/base/clock.hpp"

namespace corvane::account {

// The clock of the sign-in's waits and expiry checks: the process clock, except that a test
// build started with CORVANE_TEST_SKIP_WAITS=1 moves time on instead of sleeping (tests run
// the program through whole device-code sign-ins).
Clock& account_clock();

}  // namespace corvane::account
