#include <gtest/gtest.h>

#include <fmt/format.h>
#include <thread>

#include "corvane/base/files.hpp"
#include "corvane/core/prepared_files.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::prepared_files {
namespace {
namespace fs = std::filesystem;

TEST(Extras, ParseNoAi) {
  struct Case {
    std::string_view text;
    bool on;
  };
  const Case cases[] = {
      {"", false},
      {"noAi:true", true},
      {"noAi:true\n", true},
      {"  noAi  :  true  \r\n", true},
      {"noAi:True\n", false},
      {"noai:true\n", false},
      {"noAi:true:more\n", false},
      {"noAi:false\nnoAi:true\n", true},
      {"noAi\ntrue\n", false},
      {"cosmeticsMine:true\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_no_ai(c.text), c.on) << c.text;
}

TEST(Extras, RewriteKeepsOtherOwnersLines) {
  struct Case {
    std::string_view old_text;
    bool on;
    std::string_view expected;
  };
  const Case cases[] = {
      {"cosmeticsMine:cape\nnoAi:true\n", false, "cosmeticsMine:cape\nnoAi:false\n"},
      {"noAi:true\nx:1\nnoAi:false\n", true, "x:1\nnoAi:true\n"},
      {"a:1\r\nb:2", false, "a:1\nb:2\nnoAi:false\n"},
      {"free text line\n  noAi : true \n", false, "free text line\nnoAi:false\n"},
      {"", true, "noAi:true\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewrite_extras(c.old_text, c.on), c.expected) << c.old_text;
}

TEST(Extras, WritingAndReadingTheFile) {
  test::TempDir dir;
  const fs::path game = dir.path() / "game" / "home";
  const fs::path file = game / "corvane-extras.txt";

  // Off without a file: nothing is created.
  ASSERT_TRUE(write_extras(game, false));
  EXPECT_FALSE(fs::exists(game));
  EXPECT_FALSE(read_extras(game));

  ASSERT_TRUE(write_extras(game, true));
  EXPECT_EQ(test::read_file(file), "noAi:true\n");
  EXPECT_TRUE(read_extras(game));

  test::write_file(file, "cosmeticsMine:cape\nnoAi:true\n");
  ASSERT_TRUE(write_extras(game, false));
  EXPECT_EQ(test::read_file(file), "cosmeticsMine:cape\nnoAi:false\n");
  EXPECT_FALSE(read_extras(game));
  for (const auto& e : fs::directory_iterator(game)) EXPECT_FALSE(e.path().filename().string().ends_with(".tmp"));

  test::write_file(file, "noAi:true\n\xFF\n");
  EXPECT_FALSE(write_extras(game, false));
  EXPECT_FALSE(read_extras(game));
  EXPECT_EQ(test::read_file(file), "noAi:true\n\xFF\n");
}

TEST(Extras, WritersOfTheSharedFileLoseNoUpdate) {
  test::TempDir dir;
  const fs::path game = dir.path();
  constexpr int rounds = 200;
  // Another owner of the file counts its own key up under the same lock.
  std::thread other([&] {
    for (int i = 1; i <= rounds; ++i) {
      auto lock = lock_extras(game);
      ASSERT_TRUE(lock);
      std::string kept;
      if (auto text = files::read(game / "corvane-extras.txt", 1 << 20)) {
        // Its previous value must have survived the other writer.
        if (i > 1) {
          EXPECT_NE(text->find(fmt::format("cosmeticsCount:{}\n", i - 1)), std::string::npos) << *text;
        }
        std::string_view rest = *text;
        while (!rest.empty()) {
          auto end = rest.find('\n');
          auto line = rest.substr(0, end);
          if (!line.starts_with("cosmeticsCount:")) kept += std::string(line) + "\n";
          rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
      }
      ASSERT_TRUE(files::write_atomic(game / "corvane-extras.txt", kept + fmt::format("cosmeticsCount:{}\n", i)));
    }
  });
  for (int i = 0; i < rounds; ++i) ASSERT_TRUE(write_extras(game, i % 2 == 0));
  other.join();
  const auto text = test::read_file(game / "corvane-extras.txt");
  EXPECT_NE(text.find(fmt::format("cosmeticsCount:{}\n", rounds)), std::string::npos) << text;
  EXPECT_NE(text.find("noAi:false\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace corvane::prepared_files
