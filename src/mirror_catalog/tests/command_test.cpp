#include "mirror_catalog/command.hpp"

#include <gtest/gtest.h>

#include "corvane/test/child_process.hpp"
#include "mirror_fixture.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::mirror_catalog {
namespace {

using Json = nlohmann::ordered_json;

class VerifyCommand : public testing::MirrorFixture {
 protected:
  test::TempDir staged;
  std::filesystem::path file = staged.path() / "catalog.json";
  const std::string object_bytes = "index";

  std::string staged_catalog(std::uint64_t seq) {
    Json objects = Json::array(
        {Json{{"url", maker::mods_pages_prefix() + "index.json"}, {"path", "objects/index.json"}, {"size", object_bytes.size()},
              {"sha256", digest::sha256_hex(object_bytes)}},
         Json{{"url", maker::mods_pages_prefix() + "b.jar"}, {"path", "objects/b.jar"}, {"size", 1}, {"sha256", std::string(64, 'a')}}});
    return catalog_bytes(seq, {{"objects", objects}});
  }
  void stage(const std::string& bytes, const std::string& signature) {
    test::write_file(file, bytes);
    test::write_file(staged.path() / "catalog.json.sig", signature);
  }
  std::pair<int, std::string> run(std::uint64_t above, std::string* err = nullptr) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = run_command(file, above);
    auto out = ::testing::internal::GetCapturedStdout();
    auto error = ::testing::internal::GetCapturedStderr();
    if (err) *err = error;
    return {code, out};
  }
};

TEST_F(VerifyCommand, AcceptsASignedCatalogueAndChecksStagedFiles) {
  const auto bytes = staged_catalog(4);
  stage(bytes, "junk\n" + sign(bytes));
  test::write_file(staged.path() / "objects" / "index.json", object_bytes);
  std::string err;
  auto [code, out] = run(3, &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "catalog seq 4 holds: signed, its rules hold, 0 releases, 2 objects, 1 staged files checked, 1 listed "
                 "but not staged\n");
}

TEST_F(VerifyCommand, RefusalsExitWithOne) {
  const auto bytes = staged_catalog(4);
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::uint64_t above;
    std::string message;
  } cases[] = {
      {"tampered", [&] { stage(bytes + " ", sign(bytes)); }, 0, "not signed by a mirror key this launcher knows"},
      {"no signature", [&] { test::write_file(file, bytes); std::filesystem::remove(staged.path() / "catalog.json.sig"); }, 0,
       "not signed by a mirror key this launcher knows"},
      {"seq not above", [&] { stage(bytes, sign(bytes)); }, 4, "seq 4 is not above 4"},
      {"rule broken", [&] { auto b = catalog_bytes(5, {{"format", 2}}); stage(b, sign(b)); }, 0,
       "Corvane's mirror catalog was refused: it is format Some(2); this launcher reads 1."},
      {"staged bytes differ",
       [&] {
         stage(bytes, sign(bytes));
         test::write_file(staged.path() / "objects" / "index.json", "indeX");
       },
       0, "objects/index.json: not the listed bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    std::string err;
    auto [code, out] = run(c.above, &err);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "error: " + c.message + "\n");
  }
  std::filesystem::remove_all(staged.path());
  auto missing = command_report(file, 0);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with(file.string() + ": ")) << missing.error();
}

TEST_F(VerifyCommand, ATestKeyIsOnlyTakenFromTheTestHook) {
  const auto bytes = staged_catalog(4);
  stage(bytes, sign(bytes));
  key_file.reset();
  test::ScopedEnv none("CORVANE_TEST_MIRROR_KEY_FILE", std::nullopt);
  std::string err;
  EXPECT_EQ(run(0, &err).first, 1);
  EXPECT_EQ(err, "error: not signed by a mirror key this launcher knows\n");
}

TEST_F(VerifyCommand, FromTheCommandLine) {
  const auto bytes = staged_catalog(4);
  stage(bytes, sign(bytes));
  test::RunOptions options;
  options.env = home.environment();
  options.env["CORVANE_TEST_MIRROR_KEY_FILE"] = (home.root() / "mirror-keys.txt").string();
  auto run = test::run_launcher({"mirror-catalog", "--verify", file.string()}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "catalog seq 4 holds: signed, its rules hold, 0 releases, 2 objects, 0 staged files checked, 2 "
                     "listed but not staged\n");
  stage(bytes + "\n", sign(bytes));
  run = test::run_launcher({"mirror-catalog", "--verify", file.string()}, options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error: not signed by a mirror key this launcher knows\n");
}

TEST_F(VerifyCommand, StatusForm) {
  test::ScopedEnv off("CORVANE_RELEASE_MIRROR", "");
  EXPECT_EQ(command_report(std::nullopt, 0).value(), "Corvane's download mirror is turned off.\n");
}

}  // namespace
}  // namespace corvane::mirror_catalog
