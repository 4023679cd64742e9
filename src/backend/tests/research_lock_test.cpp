#include <gtest/gtest.h>

#include "backend/research_lock.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

using Json = nlohmann::json;

TEST(ResearchLock, ReadsTheMinecraftMembers) {
  struct Case {
    const char* label;
    std::optional<const char*> file;  // none: no file
    std::optional<std::pair<std::string, std::string>> game_and_server;
    std::optional<std::array<Json, 3>> fields;
  } cases[] = {
      {"complete", R"({"minecraft":{"version":"1.21.4","client_sha1":"c","server_sha1":"s","x":1},"other":2})",
       std::pair<std::string, std::string>("1.21.4", "s"), std::array<Json, 3>{"1.21.4", "c", "s"}},
      {"no minecraft member", R"({"other":{}})", std::nullopt, std::array<Json, 3>{nullptr, nullptr, nullptr}},
      {"server digest a number", R"({"minecraft":{"version":"1.21","server_sha1":5}})", std::nullopt,
       std::array<Json, 3>{"1.21", nullptr, 5}},
      {"minecraft not an object", R"({"minecraft":"1.21"})", std::nullopt, std::array<Json, 3>{nullptr, nullptr, nullptr}},
      {"not JSON", "{minecraft", std::nullopt, std::nullopt},
      {"missing", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir folder;
    if (c.file) test::write_file(folder.path() / "research-lock.json", *c.file);
    EXPECT_EQ(research_lock_game_and_server(folder.path()), c.game_and_server);
    EXPECT_EQ(research_lock_fields(folder.path()), c.fields);
  }
  EXPECT_EQ(research_lock_value(Json::array(), "version"), nullptr);
}

}  // namespace
}  // namespace corvane::backend
