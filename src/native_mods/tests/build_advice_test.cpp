#include "native_mods/build_advice.hpp"

#include <gtest/gtest.h>

namespace corvane::native_mods {
namespace {

constexpr std::string_view advice =
    " The problem is in the mod, not in your game. Switch it off to play, or send the log to its author.";

TEST(RefusalText, BuildStepsAndOptionsGetAdviceOtherErrorsDoNot) {
  EXPECT_EQ(refusal_text(BuildScript{"Sky Mod"}),
            std::string("Sky Mod can't be built here: it brings build steps of its own, which Corvane doesn't run.") +
                std::string(advice));
  EXPECT_EQ(refusal_text(Features{"Sky Mod"}),
            std::string("Sky Mod can't be built here: it asks for build options Corvane's game doesn't offer.") +
                std::string(advice));
  EXPECT_EQ(refusal_text(ModToolsFailure{"The mod tools could not be fetched."}),
            "The mod tools could not be fetched.");
}

TEST(InternalsHint, OnlyUnresolvedPathsIntoInternals) {
  const std::string hint =
      "\nGame internals must be declared: run cargo corvane-mod internals sync in the mod's folder, then build "
      "again.";
  struct Case {
    std::string failure;
    bool hinted;
  };
  const Case cases[] = {
      {"error[E0433]: failed to resolve: could not find `internals`", true},
      {"error[E0432]: unresolved import `game::internals::World`", true},
      {"error[E0603]: module `internals` is private\nmore lines", true},
      {"error[E0433]: failed to resolve: use of undeclared crate", false},
      {"cannot find `internals` in this scope", false},
      {"error[E0433]: `Internals` is not declared", false},  // case counts
  };
  for (const auto& c : cases)
    EXPECT_EQ(with_internals_hint(c.failure), c.hinted ? c.failure + hint : c.failure) << c.failure;
}

}  // namespace
}  // namespace corvane::native_mods
