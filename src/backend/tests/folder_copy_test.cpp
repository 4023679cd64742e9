#include "backend/folder_copy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(FolderCopy, CopiesLinksAsLinksAndNeverFollowsThem) {
  test::TempDir dir;
  auto source = dir.path() / "src";
  write_file(source / "a.txt", "a");
  write_file(source / "sub" / "b.txt", "b");
  write_file(dir.path() / "outside" / "big.bin", "outside");
  fs::create_directory_symlink(dir.path() / "outside", source / "sub" / "out");
  fs::create_symlink("loop-2", source / "loop-1");
  fs::create_symlink("loop-1", source / "loop-2");

  auto copied = copy_folder_tree(source, dir.path() / "dst");
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(read_file(dir.path() / "dst" / "sub" / "b.txt"), "b");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dst" / "sub" / "out"));
  EXPECT_EQ(fs::read_symlink(dir.path() / "dst" / "loop-1"), "loop-2");

  CopyOptions skip_links;
  skip_links.links = CopyOptions::Links::skip;
  ASSERT_TRUE(copy_folder_tree(source, dir.path() / "dst2", skip_links));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "dst2" / "sub" / "out")));
  EXPECT_TRUE(fs::exists(dir.path() / "dst2" / "a.txt"));
}

TEST(FolderCopy, IntoItsOwnSubFolderWithThatSkippedAndFromAnEmptyFolder) {
  test::TempDir dir;
  write_file(dir.path() / "tree" / "f.txt", "f");
  CopyOptions options;
  options.skip = dir.path() / "tree" / "copy";
  ASSERT_TRUE(copy_folder_tree(dir.path() / "tree", dir.path() / "tree" / "copy", options));
  EXPECT_EQ(read_file(dir.path() / "tree" / "copy" / "f.txt"), "f");
  EXPECT_FALSE(fs::exists(dir.path() / "tree" / "copy" / "copy"));

  fs::create_directories(dir.path() / "empty");
  ASSERT_TRUE(copy_folder_tree(dir.path() / "empty", dir.path() / "empty-copy"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "empty-copy"));

  auto missing = copy_folder_tree(dir.path() / "nothing", dir.path() / "x");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), testing::StartsWith((dir.path() / "nothing").string() + ": "));
}

}  // namespace
}  // namespace corvane::backend
