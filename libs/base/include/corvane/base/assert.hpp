#pragma once

// A broken invariant is a programming error: report where and end the program.
// Never used for a user's mistake or for anything that comes from outside.

namespace corvane::detail {
[[noreturn]] void assertion_failed(const char* expression, const char* message, const char* file, int line);
}

#define CORVANE_ASSERT(condition, message)                                               \
  do {                                                                                   \
    if (!(condition)) [[unlikely]]                                                       \
      ::corvane::detail::assertion_failed(#condition, (message), __FILE__, __LINE__);    \
  } while (false)
