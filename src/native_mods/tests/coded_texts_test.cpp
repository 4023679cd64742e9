#include <gtest/gtest.h>

#include "native_mods/coded_texts.hpp"

namespace corvane::native_mods {
namespace {

TEST(CodedTexts, RefusalsAndModToolsFailures) {
  EXPECT_EQ(refusal_code_text(BuildScript{"shiny"}),
            "E_NATIVE_BUILD_SCRIPT: shiny has a build script; remove it and ship generated source in the mod");
  EXPECT_EQ(refusal_code_text(Features{"shiny"}),
            "E_NATIVE_FEATURES: shiny requests Cargo features; use the pinned SDK feature set");
  EXPECT_EQ(refusal_code_text(ModToolsFailure{"The mod tools aren't ready yet."}), "The mod tools aren't ready yet.");
}

TEST(CodedTexts, InternalsErrors) {
  using Kind = InternalsError::Kind;
  struct Case {
    InternalsError error;
    const char* text;
  } cases[] = {
      {{Kind::Missing, "m", "game::a::B", "", {}},
       "E_INTERNAL_MISSING: m uses game::a::B, which this game doesn't have; run cargo corvane-mod internals sync to "
       "discover this pin's used internals."},
      {{Kind::Changed, "m", "game::f", "fn f(u8)", {}},
       "E_INTERNAL_CHANGED: m uses game::f, whose signature is now fn f(u8); run cargo corvane-mod update to see what "
       "changed."},
      {{Kind::Gated, "m", "game::g", "", {}},
       "E_INTERNAL_GATED: m uses game::g, which exists only under a cfg; target-specific internals aren't supported."},
      {{Kind::Ambiguous, "m", "game::x", "", {"fn", "struct"}},
       "E_INTERNAL_AMBIGUOUS: m uses game::x, which has multiple kinds; choose a kind from: fn, struct."},
      {{Kind::Ambiguous, "m", "game::x", "", {"fn"}},
       "E_INTERNAL_AMBIGUOUS: m uses game::x, which has multiple kinds; choose a kind from: fn."},
      {{Kind::Ambiguous, "m", "game::x", "", {}},
       "E_INTERNAL_AMBIGUOUS: m uses game::x, which has multiple kinds; choose a kind from: ."},
      {{Kind::Path, "", "game::y", "", {}},
       "E_INTERNAL_PATH: game::y cannot be re-exported as a declared internal; declare its types or free functions "
       "instead."},
  };
  for (const auto& c : cases) EXPECT_EQ(internals_error_text(c.error), c.text);
}

}  // namespace
}  // namespace corvane::native_mods
