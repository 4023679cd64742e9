#include "instances/fetch_notes.hpp"

#include <gtest/gtest.h>

namespace corvane::instances {
namespace {

TEST(CurseForgeNotes, OneNotePerJarThatNeedsCurseForgeInOrder) {
  std::vector<std::string> notes{"earlier note"};
  const std::vector<FetchOutcome> outcomes{{"jei", "jei.jar", FetchHow::needs_key, "on CurseForge only"},
                                           {"sodium", "sodium.jar", FetchHow::downloaded, "https://x"},
                                           {"lost", "lost.jar", FetchHow::not_found, ""},
                                           {"broken", "broken.jar", FetchHow::failed, ""},
                                           {"appleskin", "a.jar", FetchHow::needs_key, ""},
                                           {"here", "here.jar", FetchHow::present, ""}};
  curseforge_notes(notes, outcomes);
  EXPECT_EQ(notes, (std::vector<std::string>{"earlier note", "jei: CurseForge downloads coming soon",
                                             "appleskin: CurseForge downloads coming soon"}));
  std::vector<std::string> none;
  curseforge_notes(none, std::span(outcomes).subspan(1, 3));
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace corvane::instances
