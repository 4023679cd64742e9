#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "corvane/test/temp_home.hpp"
#include "port_pack/port_pack.hpp"

namespace corvane::port_pack {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(ResourcePackPath, SafeAndUnsafePaths) {
  const std::string deep = [] {
    std::string path;
    for (int i = 0; i < 63; ++i) path += "a/";
    return path + std::string(4096 - 126, 'b');
  }();
  ASSERT_EQ(deep.size(), 4096u);
  for (const std::string& ok : {std::string("pack.zip"), std::string("Pack/assets/x.png"), std::string("com10/x"),
                                std::string("conx/y"), std::string("console"), std::string("é/ü.png"), deep}) {
    EXPECT_TRUE(check_resource_pack_path(ok)) << ok;
  }
  std::string slashes;
  for (int i = 0; i < 64; ++i) slashes += "a/";
  for (const std::string& long_one : {deep + "b", slashes + "b"}) {
    auto refused = check_resource_pack_path(long_one);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "resource-pack path is too deep or long");
  }
  for (const std::string& bad :
       {std::string(""), std::string("a/./b"), std::string("a//b"), std::string("/a"), std::string("a/"),
        std::string("a/b."), std::string("a/b "), std::string("a/b:c"), std::string("a\\b"), std::string("../x"),
        std::string("com1.png/x"), std::string("Nul.tar.gz"), std::string("lpt0"), std::string("a/\x1f"),
        std::string("a/\xc2\x85"), std::string("a/b|c")}) {
    auto refused = check_resource_pack_path(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), "unsafe resource-pack path: " + bad);
  }
}

TEST(ResourcePackCase, ConflictsInsideOnePack) {
  struct Case {
    std::vector<std::string> keys;
    std::string error;  // empty: accepted
  };
  for (const Case& c : std::vector<Case>{
           {{"P/assets/a.png", "P/assets/b.png", "P/pack.mcmeta"}, ""},
           {{"P/Textures/a.png", "P/textures/a.png"}, "case-conflicting resource-pack path: P/textures/a.png"},
           {{"P/Textures/a.png", "P/textures/b.png"},
            "case-conflicting resource-pack directories: P/Textures/a.png and P/textures/b.png"},
           {{"P/a", "P/a/b.png"}, "file is also a resource-pack directory: P/a"},
           {{"P/A", "P/a/b.png"}, "file is also a resource-pack directory: P/a"},
       }) {
    PackFiles files;
    for (const auto& key : c.keys) files[key] = "x";
    auto checked = check_resource_pack_case(files);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.error;
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

TEST(ResourcePackRead, ReadsTreesAndRefusesLinksDuplicatesAndSpecialFiles) {
  TempDir dir;
  write_file(dir.path() / "Tree" / "pack.mcmeta", "{}");
  write_file(dir.path() / "Tree" / "assets" / "a.png", "png");
  PackFiles files;
  std::uint64_t budget = 0;
  ASSERT_TRUE(read_resource_pack_files(dir.path(), "Tree", files, budget));
  EXPECT_EQ(files, (PackFiles{{"Tree/assets/a.png", "png"}, {"Tree/pack.mcmeta", "{}"}}));
  EXPECT_EQ(budget, 5u);

  auto again = read_resource_pack_files(dir.path(), "Tree/pack.mcmeta", files, budget);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "duplicate resource-pack entry: Tree/pack.mcmeta");

  fs::create_directory_symlink("/etc", dir.path() / "Tree" / "zz-link");
  PackFiles linked;
  budget = 0;
  auto refused = read_resource_pack_files(dir.path(), "Tree", linked, budget);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            (dir.path() / "Tree/zz-link").string() + ": expected a regular file or directory, not a link");

  ASSERT_EQ(::mkfifo((dir.path() / "pipe.zip").c_str(), 0644), 0);
  PackFiles piped;
  auto fifo = read_resource_pack_files(dir.path(), "pipe.zip", piped, budget);
  ASSERT_FALSE(fifo) << "a FIFO is never opened for reading";

  write_file(dir.path() / "big.zip", "0123456789");
  PackFiles big;
  budget = resource_pack_budget - 9;
  auto over = read_resource_pack_files(dir.path(), "big.zip", big, budget);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "resource packs exceed 512 MiB");
  budget = resource_pack_budget - 10;
  EXPECT_TRUE(read_resource_pack_files(dir.path(), "big.zip", big, budget)) << "exactly the budget fits";
}

TEST(ResourcePackFolders, TheGuardCreatesPlainFoldersAndRefusesLinksOut) {
  TempDir dir;
  const fs::path game = dir.path() / "game";
  ASSERT_TRUE(ensure_folder_inside(game, game / "resourcepacks" / "P" / "assets"));
  EXPECT_TRUE(fs::is_directory(game / "resourcepacks" / "P" / "assets"));

  auto outside = ensure_folder_inside(game, dir.path() / "elsewhere");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), (dir.path() / "elsewhere").string() + ": not inside " + game.string());

  fs::create_directories(dir.path() / "victim");
  fs::create_directory_symlink(dir.path() / "victim", game / "linked");
  auto linked = ensure_folder_inside(game, game / "linked" / "x");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), (game / "linked").string() + ": not an ordinary directory");
  EXPECT_FALSE(fs::exists(dir.path() / "victim" / "x"));

  auto dotted = ensure_folder_inside(game, game / ".." / "up");
  ASSERT_FALSE(dotted);
  EXPECT_EQ(dotted.error(), (game / ".." / "up").string() + ": not a plain path");
}

class Staging : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path pack() const { return dir.path() / "ports" / "sky"; }
  fs::path game() const { return pack() / "home"; }
  void SetUp() override {
    write_file(pack() / "resourcepacks" / "Faithful.zip", "zip bytes");
    write_file(pack() / "resourcepacks" / "Folder Pack" / "pack.mcmeta", "{\"pack\":{}}");
    write_file(pack() / "resourcepacks" / "Folder Pack" / "assets" / "a.png", "png");
    // Neither is a pack: no .zip extension, no pack.mcmeta.
    write_file(pack() / "resourcepacks" / "notes.txt", "x");
    write_file(pack() / "resourcepacks" / "Empty" / "readme", "x");
  }
};

TEST_F(Staging, StagesEachPackOnceAndKeepsWhatIsAlreadyThere) {
  auto first = stage_resource_packs(pack(), game());
  ASSERT_TRUE(first) << first.error();
  const std::string staged = "staged; enable in Resource Packs (rendering not checked)";
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ(first->at("resourcepacks/Faithful.zip").detail, staged);
  EXPECT_EQ(first->at("resourcepacks/Folder Pack").state, StagingState::available);
  EXPECT_EQ(read_file(game() / "resourcepacks" / "Faithful.zip"), "zip bytes");
  EXPECT_EQ(read_file(game() / "resourcepacks" / "Folder Pack" / "assets" / "a.png"), "png");
  EXPECT_FALSE(fs::exists(game() / "resourcepacks" / "notes.txt"));

  // Again: the same content is already staged; a pack the player changed is kept as it is.
  write_file(game() / "resourcepacks" / "Faithful.zip", "the player's own");
  auto second = stage_profile_resource_packs(pack(), game());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->files.at("Folder Pack").detail, "already staged");
  EXPECT_EQ(second->files.at("Faithful.zip").state, StagingState::conflict);
  EXPECT_EQ(second->files.at("Faithful.zip").detail, "existing pack preserved; different incoming content");
  EXPECT_EQ(read_file(game() / "resourcepacks" / "Faithful.zip"), "the player's own");
}

TEST_F(Staging, AnExistingPackDifferingOnlyInCaseIsAConflict) {
  write_file(game() / "resourcepacks" / "faithful.zip", "other");
  auto report = stage_profile_resource_packs(pack(), game());
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->files.at("Faithful.zip").state, StagingState::conflict);
  EXPECT_EQ(report->files.at("Faithful.zip").detail, "case-conflicting existing pack faithful.zip preserved");
  EXPECT_FALSE(fs::exists(game() / "resourcepacks" / "Faithful.zip"));
}

TEST_F(Staging, ALinkedResourcePacksFolderInTheGameFolderIsNeverWrittenThrough) {
  fs::create_directories(dir.path() / "victim");
  fs::create_directories(game());
  fs::create_directory_symlink(dir.path() / "victim", game() / "resourcepacks");
  auto refused = stage_resource_packs(pack(), game());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (game() / "resourcepacks").string() + ": not an ordinary directory");
  EXPECT_TRUE(fs::is_empty(dir.path() / "victim"));
}

TEST_F(Staging, AnUnreadablePackEndsTheWholeStaging) {
  write_file(pack() / "resourcepacks" / "Bad" / "pack.mcmeta", "{}");
  write_file(pack() / "resourcepacks" / "Bad" / "a.png", "1");
  write_file(pack() / "resourcepacks" / "Bad" / "A.png", "2");
  auto refused = stage_resource_packs(pack(), game());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "case-conflicting resource-pack path: Bad/a.png");
}

TEST(ResourcePackList, NothingWhenTheFolderIsMissingOrALink) {
  TempDir dir;
  EXPECT_THAT(list_resource_packs(dir.path() / "none"), ::testing::IsEmpty());
  write_file(dir.path() / "real" / "resourcepacks" / "a.zip", "x");
  write_file(dir.path() / "real" / "resourcepacks" / "b.ZIP", "x");
  write_file(dir.path() / "real" / "resourcepacks" / ".zip", "x");
  EXPECT_THAT(list_resource_packs(dir.path() / "real"),
              ::testing::ElementsAre(dir.path() / "real" / "resourcepacks" / "a.zip"));
  fs::create_directories(dir.path() / "linked");
  fs::create_directory_symlink(dir.path() / "real" / "resourcepacks", dir.path() / "linked" / "resourcepacks");
  EXPECT_THAT(list_resource_packs(dir.path() / "linked"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace corvane::port_pack
