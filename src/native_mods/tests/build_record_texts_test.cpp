#include <gtest/gtest.h>

#include "native_mods/native_mods.hpp"

namespace corvane::native_mods {
namespace {

TEST(LeftOutWith, OnlyAStringMemberOfAnObject) {
  struct Case {
    const char* entry;
    std::optional<std::string> with;
  };
  for (const Case& c : {Case{R"({"id": "a", "why": "clash", "with": "b"})", "b"}, Case{R"({"with": ""})", ""},
                        Case{R"({"with": 3})", std::nullopt}, Case{R"({"with": null})", std::nullopt},
                        Case{R"({"with": ["b"]})", std::nullopt}, Case{R"({"id": "a"})", std::nullopt},
                        Case{R"("with")", std::nullopt}, Case{R"([{"with": "b"}])", std::nullopt}})
    EXPECT_EQ(left_out_with_text(nlohmann::json::parse(c.entry)), c.with) << c.entry;
}

TEST(LlvmCopyError, NamesTheDestinationBeforeTheSource) {
  EXPECT_EQ(
      llvm_copy_error_text("/t/lib/rustlib/x-apple-darwin/lib/libLLVM.dylib", "/t/lib/libLLVM.dylib",
                           std::make_error_code(std::errc::no_space_on_device)),
      "/t/lib/rustlib/x-apple-darwin/lib/libLLVM.dylib \xE2\x86\x92 /t/lib/libLLVM.dylib: No space left on device");
}

}  // namespace
}  // namespace corvane::native_mods
