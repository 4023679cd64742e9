#include "instances/slugs.hpp"

#include <gtest/gtest.h>

namespace corvane::instances {
namespace {

TEST(FolderSlug, NamesBecomeFolderNames) {
  struct Case {
    const char* name;
    const char* slug;
  };
  for (const Case& c :
       {Case{"My Pack (1.21)", "my-pack-1-21"}, Case{"My Cool Pack!", "my-cool-pack"}, Case{"\xC3\x89pique", "pique"},
        Case{"\xC3\x89t\xC3\xA9 2", "t-2"}, Case{"---", "pack"}, Case{"", "pack"}, Case{"\xC3\xA9\xC3\xA9", "pack"},
        Case{"a_b", "a-b"}, Case{"Better Adventures+", "better-adventures"}, Case{"  Sky\tPack 2 ", "sky-pack-2"},
        Case{"ABC123xyz", "abc123xyz"}})
    EXPECT_EQ(folder_slug(c.name), c.slug) << c.name;
  EXPECT_EQ(slug_words("My Cool Pack!"), (std::vector<std::string>{"my", "cool", "pack"}));
  EXPECT_TRUE(slug_words("!?").empty());
}

TEST(OldLayoutKeys, KeepRowOrderAndRepeats) {
  std::vector<port_pack::Row> rows(4);
  rows[0] = {.key = "b", .old_layout = true};
  rows[1] = {.key = "a"};
  rows[2] = {.key = "a", .old_layout = true};
  rows[3] = {.key = "b", .old_layout = true};
  EXPECT_EQ(old_layout_keys(rows), (std::vector<std::string_view>{"b", "a", "b"}));
  EXPECT_TRUE(old_layout_keys({}).empty());
}

TEST(FoldersBelow, StopsBeforeTheStopFolderAndNeverRunsToTheRoot) {
  using Paths = std::vector<std::filesystem::path>;
  struct Case {
    const char* folder;
    const char* stop;
    Paths expected;
  };
  for (const Case& c : {
           Case{"/home/u/.l/run/a/b", "/home/u/.l", {"/home/u/.l/run/a/b", "/home/u/.l/run/a", "/home/u/.l/run"}},
           Case{"/home/u/.l", "/home/u/.l", {}},
           Case{"/elsewhere/a", "/home/u/.l", {}},   // not an ancestor: nothing, never a walk up to "/"
           Case{"/home/u", "/home/u/.l", {}},        // the stop folder lies below
           Case{"/home/u/.lx/a", "/home/u/.l", {}},  // components, not text prefixes
           Case{"a/b", "a", {"a/b"}},
           Case{"a/b", "x", {}},
       }) {
    EXPECT_EQ(folders_below(c.folder, c.stop), c.expected) << c.folder << " below " << c.stop;
  }

  Paths held{"/kept"};
  folders_below("/r/a/b", "/r", held);
  EXPECT_EQ(held, (Paths{"/kept", "/r/a/b", "/r/a"}));
  folders_below("/other/a", "/r", held);
  EXPECT_EQ(held, (Paths{"/kept", "/r/a/b", "/r/a"}));
}

}  // namespace
}  // namespace corvane::instances
