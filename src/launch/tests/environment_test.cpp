#include "launch/environment.hpp"

#include <gtest/gtest.h>

namespace corvane::launch {
namespace {

using Env = std::map<std::string, std::string>;

TEST(Environment, ReadsNameValueWords) {
  struct Case {
    std::string text;
    Env env;
  };
  for (const Case& c : std::vector<Case>{
           {"", {}},
           {"  ", {}},
           {"A=1 _b=two", {{"A", "1"}, {"_b", "two"}}},
           {"MSG=\"hello world\" EMPTY=", {{"EMPTY", ""}, {"MSG", "hello world"}}},
           {"X=a=b", {{"X", "a=b"}}},  // split at the first "="
           {"X=1 X=2", {{"X", "2"}}},  // the later one wins
           {"'Q=it''s'", {{"Q", "its"}}},
       }) {
    auto env = parse_environment(c.text);
    ASSERT_TRUE(env.has_value()) << c.text << ": " << env.error();
    EXPECT_EQ(*env, c.env) << c.text;
  }
}

TEST(Environment, RefusesTheFirstBadWord) {
  struct Case {
    std::string text, error;
  };
  for (const Case& c : std::vector<Case>{
           {"A=1 plain", "plain: write it as NAME=value"},
           {"1X=2", "1X: a variable's name is letters, digits and _, not starting with a digit"},
           {"=v", ": a variable's name is letters, digits and _, not starting with a digit"},
           {"A-B=1 C", "A-B: a variable's name is letters, digits and _, not starting with a digit"},
           {"\xC3\xA9=1", "\xC3\xA9: a variable's name is letters, digits and _, not starting with a digit"},
       }) {
    auto env = parse_environment(c.text);
    ASSERT_FALSE(env.has_value()) << c.text;
    EXPECT_EQ(env.error(), c.error);
  }
}

TEST(Environment, WritesWhatItReadsBack) {
  const Env env{{"B", "plain"},  {"EMPTY", ""}, {"Q", "say \"hi\""},   {"S", "C:\\tmp"},
                {"TAB", "a\tb"}, {"a", "it's"}, {"NBSP", "x\xC2\xA0y"}};
  const std::string text = join_with_spaces(env);
  EXPECT_EQ(text,
            "B=plain EMPTY=\"\" NBSP=\"x\xC2\xA0y\" Q=\"say \\\"hi\\\"\" S=\"C:\\\\tmp\" TAB=\"a\tb\" a=\"it's\"");
  EXPECT_EQ(parse_environment(text), env);
  EXPECT_EQ(join_with_spaces({}), "");
  // Bytes that are no UTF-8 are no signs either: an overlong space or quote stays in its value.
  for (std::string value : {"x\xC0\xA0y", "x\xC0\xA2y", "\xFF"}) {
    const Env odd{{"N", value}};
    EXPECT_EQ(join_with_spaces(odd), "N=" + value);
    EXPECT_EQ(parse_environment(join_with_spaces(odd)), odd);
  }
}

TEST(Environment, LinuxToolsWords) {
  auto flags = [](const LinuxTools& t) { return std::vector<bool>{t.gamemode, t.mangohud, t.gpu, t.nvidia}; };
  EXPECT_EQ(flags(linux_tools_from(nullptr)), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(flags(linux_tools_from("")), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(flags(linux_tools_from(" gamemode , nvidia")), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(flags(linux_tools_from("MangoHud,gpu,gpus")), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(flags(linux_tools_from("gamemode mangohud")), (std::vector<bool>{false, false, false, false}));
}

}  // namespace
}  // namespace corvane::launch
