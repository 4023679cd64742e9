#include "backend/developer_install.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::developer_install {
namespace {

namespace fs = std::filesystem;

class DeveloperBuilds : public test::HomeTest {
 protected:
  fs::path version(const std::string& name) const { return home.launcher_home() / "versions" / name; }
};

TEST_F(DeveloperBuilds, TheRecordsRevisionIsChecked) {
  const std::string upper = std::string(39, 'A') + "0";
  struct Case {
    std::string file;
    std::expected<std::string, std::string> revision;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"revision":")" + upper + R"(","more":1})", upper},
           {R"({"revision":")" + std::string(64, 'a') + R"("})", std::unexpected("Invalid developer build revision.")},
           {R"({"revision":")" + std::string(39, 'a') + R"(g"})", std::unexpected("Invalid developer build revision.")},
       }) {
    test::write_file(version("developer-x") / "developer.json", c.file);
    EXPECT_EQ(read_developer_record(version("developer-x")), c.revision) << c.file;
  }
  test::write_file(version("developer-x") / "developer.json", "{}");
  auto missing = read_developer_record(version("developer-x"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing field `revision`"), std::string::npos) << missing.error();
}

TEST_F(DeveloperBuilds, LabelsNameTheCommitOfTheBuildOrItsBase) {
  const std::string commit(40, 'f');
  test::write_file(version("developer-abc") / "developer.json", R"({"revision":")" + commit + "\"}");
  test::write_file(version("imported-2026-01-02-x") / "imported.json",
                   R"({"base":"developer-abc","file":"corvane-client"})");
  test::write_file(version("imported-2026-01-03-y") / "imported.json", R"({"base":"v1.0.0","file":"corvane-client"})");
  struct Case {
    std::string version;
    std::optional<std::string> label;
  };
  for (const Case& c : std::vector<Case>{
           {"developer-abc", "Local unsigned developer build · " + commit + " · developer-abc"},
           {"developer-gone", "Local unsigned developer build · Unknown commit · developer-gone"},
           {"imported-2026-01-02-x", "Local unsigned developer build · " + commit + " · imported-2026-01-02-x"},
           {"imported-2026-01-03-y", std::nullopt},
           {"v1.0.0", std::nullopt},
           {"nightly-2026-01-01", std::nullopt},
       }) {
    EXPECT_EQ(build_label(c.version), c.label) << c.version;
  }
}

}  // namespace
}  // namespace corvane::developer_install
