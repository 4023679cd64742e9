#include "backend/game_shader_api.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "corvane/base/thread.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::game_shader_api {
namespace {

namespace fs = std::filesystem;

TEST(LaunchApiAnswer, ReadsTheApiListOrNothing) {
  struct Case {
    std::string document;
    std::optional<ApiList> api;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"content": {"shader": {"api": ["0.2", "0.3"]}}})", ApiList{"0.2", "0.3"}},
           {R"({"v": 1, "content": {"x": null, "shader": {"api": [], "y": {}}}})"
            "\r\n\t ",
            ApiList{}},
           {R"([[[["0.4"]]]])", ApiList{"0.4"}},
           {R"({"content": {"shader": {"api": ["0.2"], "api": ["0.3"]}}})", std::nullopt},
           {R"({"content": {"shader": {}}})", std::nullopt},
           {R"({"content": {"shader": {"api": [2]}}})", std::nullopt},
           {R"({"content": {"shader": {"api": ["0.2"]}}} x)", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(parse_launch_api_answer(c.document), c.api) << c.document;
  }
}

class AskGame : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path program(const std::string& body) {
    const fs::path path = dir.path() / "corvane-client";
    test::write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(AskGame, TheProgramsAnswerOnStandardOutput) {
  const auto answering = program(R"(test "$1" = --launch-api || exit 3
echo 'noise' >&2
printf '{"content":{"shader":{"api":["0.2"]}}}\n')");
  EXPECT_EQ(ask_game(answering), ApiList{"0.2"});

  struct Case {
    const char* label;
    std::string body;
  };
  for (const Case& c : std::vector<Case>{
           {"exit code", R"(printf '{"content":{"shader":{"api":["0.2"]}}}'; exit 1)"},
           {"not an answer", "echo hello"},
           {"more than 64 KiB", R"(head -c 70000 /dev/zero | tr '\0' ' '; printf '{"content":{"shader":{"api":[]}}}')"},
       }) {
    EXPECT_EQ(ask_game(program(c.body)), std::nullopt) << c.label;
  }
  EXPECT_EQ(ask_game(dir.path() / "missing"), std::nullopt);
}

TEST(AnswerStore, AKnownListIsNeverReplacedByAFailure) {
  test::TempDir dir;
  const InstallKey key{dir.path() / "v1", std::nullopt};
  const auto before = answers_generation();
  EXPECT_EQ(record_answer(key, std::nullopt), std::nullopt);
  EXPECT_EQ(answers_generation(), before) << "a failure changes no list";
  EXPECT_EQ(record_answer(key, ApiList{"0.2"}), ApiList{"0.2"});
  EXPECT_EQ(answers_generation(), before + 1);
  EXPECT_EQ(record_answer(key, std::nullopt), ApiList{"0.2"});
  EXPECT_EQ(record_answer(key, ApiList{"0.2"}), ApiList{"0.2"});
  EXPECT_EQ(answers_generation(), before + 1) << "the same list again";
  EXPECT_EQ(record_answer(key, ApiList{"0.3"}), ApiList{"0.3"});
  EXPECT_EQ(stored_answer(key), ApiList{"0.3"});
  EXPECT_EQ(answers_generation(), before + 2);
}

TEST(InstallKeys, AReinstallIsANewBuild) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "versions" / "v1";
  fs::create_directories(folder);
  const auto bare = install_key_of(folder);
  EXPECT_EQ(bare.installed_at, std::nullopt);
  test::write_file(folder / ".installed", "");
  fs::last_write_time(folder / ".installed", fs::file_time_type::clock::now() - std::chrono::hours(2));
  const auto first = install_key_of(folder);
  ASSERT_TRUE(first.installed_at);
  EXPECT_TRUE(bare < first) << "an absent marker sorts first";
  fs::last_write_time(folder / ".installed", fs::file_time_type::clock::now());
  const auto second = install_key_of(folder);
  EXPECT_NE(first, second);
  EXPECT_EQ(install_key_of(dir.path() / "versions" / "v1"), second);
}

TEST_F(AskGame, InTheBackgroundTheAnswerIsStoredAndTheBuildMarkedAsked) {
  const auto answering = program(R"(printf '{"content":{"shader":{"api":["0.5"]}}}')");
  const InstallKey key{dir.path(), std::nullopt};
  const auto before = answers_generation();
  EXPECT_FALSE(was_asked(key));
  auto thread = spawn_thread("shader-api", 1u << 20, [&] { ask_in_background(answering, key); });
  ASSERT_TRUE(thread);
  thread->join();
  EXPECT_EQ(stored_answer(key), ApiList{"0.5"});
  EXPECT_TRUE(was_asked(key));
  EXPECT_EQ(answers_generation(), before + 2) << "a new list, then the end of the ask";

  const InstallKey silent{dir.path() / "silent", std::nullopt};
  ask_in_background(dir.path() / "missing", silent);
  EXPECT_TRUE(was_asked(silent)) << "a failed ask is marked too";
  EXPECT_EQ(stored_answer(silent), std::nullopt);
  EXPECT_EQ(answers_generation(), before + 3);
}

}  // namespace
}  // namespace corvane::game_shader_api
