// The benchmark command as a process. Until the window exists, every start quits without
// measuring, which ends the benchmark before anything is stored.

#include <gtest/gtest.h>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

class BenchmarkCommand : public test::HomeTest {};

TEST_F(BenchmarkCommand, AStartWithoutMeasuresFailsTheCommandAndStoresNothing) {
  for (const char* repeats : {"0", "3"}) {
    auto r = test::run_launcher({"benchmark", "--repeats", repeats, "--json"}, {.env = home.environment()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");  // the started windows print nothing of theirs here
    EXPECT_EQ(r.err, "error: the launcher window quit without measuring\n");
  }
  EXPECT_FALSE(fs::exists(home.launcher_home() / "benchmarks"));
}

}  // namespace
}  // namespace corvane::cli
