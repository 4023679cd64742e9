// Coverage for libFuzzer from code that g++ compiled. g++ offers only the old
// -fsanitize-coverage=trace-pc (a call per basic block) and trace-cmp; libFuzzer 14 no
// longer accepts trace-pc, but it reads any counters placed in its "extra counters"
// section. So each call here bumps a counter for the edge from the previous block to this
// one (hashed into a fixed table), which libFuzzer then sees as coverage.
//
// libFuzzer's own definition of __sanitizer_cov_trace_pc, which ends the process, is made
// weak by scripts/fuzz.sh, so this one takes its place.

#include <cstddef>
#include <cstdint>

namespace {
constexpr std::size_t counter_count = std::size_t{1} << 16;
thread_local std::uintptr_t previous_block = 0;
}  // namespace

extern "C" {

__attribute__((section("__libfuzzer_extra_counters"), used)) std::uint8_t corvane_fuzz_counters[counter_count];

__attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  // Mixed, so that blocks a few bytes apart land far apart in the table.
  std::uintptr_t block = (pc ^ (pc >> 15)) * 0x9E3779B97F4A7C15ull;
  block >>= 20;
  corvane_fuzz_counters[(block ^ previous_block) & (counter_count - 1)]++;
  previous_block = block >> 1;
}

// trace-cmp of g++ also reports float comparisons, which libFuzzer has no hook for.
__attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
__attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
}
