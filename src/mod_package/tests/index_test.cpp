#include "mod_package/index.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

namespace corvane::index {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view file_json = R"({"name":"a.cmod","url":"https://x/a.cmod","size":3,"sha256":"00"})";

std::string project_with(std::string_view extra) {
  return fmt::format(
      R"({{"schema":1,"projects":[{{"id":"alpha","kind":"mod","name":"Alpha","summary":"s","license":"MIT","source":"https://src",{}"versions":[{{"version":"1.0","api":"0.2","game":"26.3","file":{}}}]}}]}})",
      extra, file_json);
}

TEST(IndexDocument, AMinimalDocumentTakesItsDefaults) {
  auto index = read_index(project_with(""));
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(index->schema, 1u);
  EXPECT_EQ(index->generated, "");
  EXPECT_TRUE(index->revoked.empty());
  ASSERT_EQ(index->projects.size(), 1u);
  const Project& p = index->projects[0];
  EXPECT_EQ(p.kind, "mod");
  EXPECT_FALSE(p.icon);
  EXPECT_FALSE(p.key);
  EXPECT_EQ(p.downloads, 0u);
  ASSERT_EQ(p.versions.size(), 1u);
  EXPECT_FALSE(p.versions[0].side);
  EXPECT_FALSE(p.versions[0].file.signature);

  auto other_kind = read_index(project_with("").replace(project_with("").find("\"mod\""), 5, "\"Mod\""));
  ASSERT_TRUE(other_kind) << other_kind.error();
  EXPECT_EQ(other_kind->projects[0].kind, "Mod") << "an unknown kind is kept as its text";

  auto positional = read_index(R"([1])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->schema, 1u);

  auto revoked = read_index(R"({"schema":0,"revoked":[{"id":"alpha","reason":"malware"}]})");
  ASSERT_TRUE(revoked) << revoked.error();
  EXPECT_FALSE(revoked->revoked[0].sha256) << "a takedown without a digest covers every file";
}

TEST(IndexDocument, AnyBadPartRefusesTheWholeDocument) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"no schema", "{}", "missing field `schema`"},
      {"schema too large", R"({"schema":4294967296})", "u32"},
      {"trailing text", R"({"schema":1} x)", "trailing characters"},
      {"duplicate id", project_with(R"("id":"alpha",)"), "duplicate field `id`"},
      {"side in capitals", project_with("").replace(project_with("").find(R"("api")"), 0, R"("side":"Client",)"),
       "unknown variant `Client`"},
      {"native binary with a fourth key",
       project_with("").replace(
           project_with("").find(R"("file")"), 0,
           fmt::format(R"("native_binaries":[{{"build":"b","target":"t","file":{},"extra":1}}],)", file_json)),
       "unknown field `extra`"},
      {"file without size", project_with("").replace(project_with("").find(R"(,"size":3)"), 9, ""),
       "missing field `size`"},
      {"fractional size", project_with("").replace(project_with("").find(R"("size":3)"), 8, R"("size":1.5)"), "u64"},
      {"file as a one-element array",
       project_with("").replace(project_with("").find(file_json), file_json.size(), R"(["a.cmod"])"),
       "invalid length 1"},
      {"takedown without reason", R"({"schema":1,"revoked":[{"id":"alpha"}]})", "missing field `reason`"},
      {"nested past the limit", "{\"schema\":1,\"projects\":" + std::string(200, '[') + std::string(200, ']') + "}",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto index = read_index(c.text);
    ASSERT_FALSE(index);
    EXPECT_THAT(index.error(), HasSubstr(c.error));
    if (!c.error.empty()) {
      EXPECT_THAT(index.error(), HasSubstr(" at line "));
    }
  }
}

TEST(IndexDocument, TheHeadReadsOnlyTheSchema) {
  auto newer = read_head(R"({"schema":2,"projects":7})");
  ASSERT_TRUE(newer) << newer.error();
  EXPECT_EQ(*newer, 2u);
  EXPECT_FALSE(read_head(R"({"projects":[]})"));
  EXPECT_FALSE(read_head(R"([1,"x"])"));
  EXPECT_FALSE(read_head(R"({"schema":-1})"));
}

}  // namespace
}  // namespace corvane::index
