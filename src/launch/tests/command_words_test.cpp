#include <gtest/gtest.h>

#include "launch/launch.hpp"

namespace corvane::launch {
namespace {

TEST(SplitCommandWords, ShellLikeRules) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  for (const Case& c : std::vector<Case>{
           {"", {}},
           {"  --server-thread   -Dfoo=1 ", {"--server-thread", "-Dfoo=1"}},
           {"a\"b c\"d", {"ab cd"}},
           {"'x\\y'", {"x\\y"}},
           {"\"x\\y\"", {"x\\y"}},
           {"\"x\\\"y\"", {"x\"y"}},
           {"\"a\\\\b\"", {"a\\b"}},
           {"\"\"", {""}},
           {"a '' b", {"a", "", "b"}},
           {"\"abc", {"abc"}},
           {"C:\\Tools\\run.exe", {"C:Toolsrun.exe"}},
           {"end\\", {"end"}},
           {"\"end\\", {"end\\"}},
           {"a\tb\nc\xC2\xA0"
            "d",
            {"a", "b", "c", "d"}},  // a no-break space separates too
           {"\"C:\\Program Files\\Tool\\run.exe\" --fast", {"C:\\Program Files\\Tool\\run.exe", "--fast"}},
           {"caf\xC3\xA9 \\\xC3\xA9", {"caf\xC3\xA9", "\xC3\xA9"}},
           // Overlong forms of a space, a double quote and a single quote are bytes, not those signs.
           {"a\xC0\xA0"
            "b \"x\xC0\xA2y\" 'p\xC0\xA7q'",
            {"a\xC0\xA0"
             "b",
             "x\xC0\xA2y", "p\xC0\xA7q"}},
           {"\xFF\\\xFE", {"\xFF\xFE"}},
       }) {
    EXPECT_EQ(split_command_words(c.text), c.words) << c.text;
  }
}

}  // namespace
}  // namespace corvane::launch
