#include "corvane/platform/folder_handles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// A chain of `depth` folders with long names, made through handles because the whole
// path is longer than the system's path limit.
void make_deep_chain(const fs::path& top, int depth) {
  fs::create_directories(top);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string name(40, 'n');
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    if (i % 50 == 0) {
      int f = ::openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0444);
      ASSERT_GE(f, 0);
      ::close(f);
    }
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);
}

TEST(RemoveTree, RemovesLinksAsLinksAndDeepTreesWithoutTouchingWhatTheyPointAt) {
  TempDir dir;
  auto outside = dir.path() / "outside";
  write_file(outside / "keep.txt", "precious");
  write_file(outside / "inner" / "more.txt", "also precious");
  auto before = test::tree_snapshot(outside);

  auto tree = dir.path() / "tree";
  write_file(tree / "a" / "b" / "file.txt", "x");
  fs::create_directory_symlink(outside, tree / "a" / "to-outside");
  fs::create_symlink(outside / "keep.txt", tree / "file-link");
  fs::create_symlink(tree / "loop-b", tree / "loop-a");
  fs::create_symlink(tree / "loop-a", tree / "loop-b");
  fs::create_directory_symlink(tree, tree / "a" / "b" / "to-top");
  fs::create_symlink(tree / "missing", tree / "dangling");
  write_file(tree / "read-only.txt", "r");
  fs::permissions(tree / "read-only.txt", fs::perms::owner_read);
  make_deep_chain(tree / "deep", 300);

  auto removed = remove_tree(tree);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(test::tree_snapshot(outside), before);
}

TEST(RemoveTree, EntryKindsAndMissingTargets) {
  TempDir dir;
  write_file(dir.path() / "plain", "p");
  fs::create_directory_symlink(dir.path(), dir.path() / "folder-link");
  struct Case {
    std::string name;
    bool gone_after;
  };
  for (const auto& c : std::vector<Case>{{"plain", true}, {"folder-link", true}, {"never-there", true}}) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(remove_tree(dir.path() / c.name));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / c.name)));
  }
  // A folder link is gone, the folder it named is still there.
  EXPECT_TRUE(fs::is_directory(dir.path()));
}

TEST(RemoveTree, StopsWithThePathThatCouldNotBeRemoved) {
  // Root ignores folder modes, so the removal runs as an unprivileged user in a child.
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  auto tree = dir.path() / "t";
  write_file(tree / "locked" / "f", "x");
  write_file(tree / "a-file", "x");
  std::vector<std::string> args;
  test::RunOptions options;
  options.env = {{"CORVANE_TEST_HELPER", "remove-tree"}, {"HELPER_FOLDER", tree.string()}};
  fs::path program = test::lease_helper_path();
  if (::geteuid() == 0) {
    for (const auto& p : {tree, tree / "locked", tree / "locked" / "f", tree / "a-file"}) {
      ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    }
    args = {"--reuid=65534", "--regid=65534", "--clear-groups", program.string()};
    program = "/usr/bin/setpriv";
  }
  fs::permissions(tree / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  auto result = test::run_program(program, args, options);
  fs::permissions(tree / "locked", fs::perms::owner_all);
  EXPECT_THAT(result.out, testing::HasSubstr("t/locked/f: Permission denied"));
  EXPECT_TRUE(fs::exists(tree / "locked" / "f"));
}

TEST(FolderHandles, LocksConflictBetweenHandlesOfOneProcess) {
  TempDir dir;
  auto folder = open_folder(dir.path());
  ASSERT_TRUE(folder);
  auto a = open_file_at(folder->get(), "lock", O_RDWR | O_CREAT);
  auto b = open_file_at(folder->get(), "lock", O_RDWR | O_CREAT);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(try_lock(a->get(), false), true);
  EXPECT_EQ(try_lock(b->get(), false), true);
  EXPECT_EQ(try_lock(b->get(), true), false);
  unlock(a->get());
  EXPECT_EQ(try_lock(b->get(), true), true);
  EXPECT_EQ(try_lock(a->get(), false), false);
}

TEST(FolderHandles, OpeningBelowAHandleRefusesLinks) {
  TempDir dir;
  fs::create_directories(dir.path() / "a" / "b");
  fs::create_directory_symlink(dir.path() / "a", dir.path() / "link");
  auto top = open_folder(dir.path());
  ASSERT_TRUE(top);
  EXPECT_TRUE(open_folder_at(top->get(), "a/b"));
  auto through_link = open_folder_at(top->get(), "link/b");
  ASSERT_FALSE(through_link);
  EXPECT_THAT(through_link.error(), testing::AnyOf(ELOOP, ENOTDIR));
  EXPECT_EQ(entry_kind_at(top->get(), "link"), EntryKind::link);
  EXPECT_EQ(entry_kind_at(top->get(), "nothing"), EntryKind::missing);
  auto a = open_folder_at(top->get(), "a");
  auto again = open_folder(dir.path() / "a");
  EXPECT_EQ(identity_of(a->get()), identity_of(again->get()));
}

}  // namespace
}  // namespace corvane::platform
