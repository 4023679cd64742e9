#include "cache_cleanup/cache_cleanup.hpp"

#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cache_cleanup {
namespace {

namespace fs = std::filesystem;
using test::write_file;
using K = LeaseError::Kind;

std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_directory() || it->is_symlink()) out.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class CacheCleanup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(cache());
    fs::create_directories(holding());
    root_fd = *platform::open_folder(cache());
    holding_fd = *platform::open_folder(holding());
  }
  fs::path cache() const { return dir.path() / "cache"; }
  fs::path holding() const { return dir.path() / "holding"; }
  std::expected<void, LeaseError> remove(const std::string& name) {
    return remove_entry(root_fd.get(), cache(), name, holding_fd.get());
  }
  test::TempDir dir;
  platform::Fd root_fd, holding_fd;
};

TEST_F(CacheCleanup, AFolderARunningBuildHoldsIsSkippedAndTheRestIsRemoved) {
  write_file(cache() / "sdk" / "a" / "b" / "file.bin", "1");
  write_file(cache() / "sdk" / "top.bin", "2");
  write_file(cache() / "busy" / "target" / "debug" / "out.o", "3");
  write_file(cache() / "busy" / "notes.txt", "4");
  write_file(cache() / "loose.txt", "5");
  test::BackgroundProcess cargo(test::lease_helper_path(), {},
                                {{"CORVANE_TEST_HELPER", "lock-file"},
                                 {"HELPER_FOLDER", (cache() / "busy" / ".cargo-lock").string()}});
  ASSERT_TRUE(cargo.wait_for_line("ready"));

  std::map<std::string, std::optional<K>> outcome;
  for (const auto& name : {"sdk", "busy", "loose.txt"}) {
    auto removed = remove(name);
    outcome[name] = removed ? std::nullopt : std::optional<K>(removed.error().kind);
  }
  EXPECT_EQ(outcome["busy"], K::busy);
  EXPECT_EQ(outcome["sdk"], std::nullopt);
  EXPECT_EQ(outcome["loose.txt"], std::nullopt);
  EXPECT_THAT(files_below(cache()),
              testing::ElementsAre("busy/.cargo-lock", "busy/notes.txt", "busy/target/debug/out.o"));
  EXPECT_TRUE(fs::is_directory(cache() / "sdk" / "a" / "b")) << "emptied folders are the clean-up's";
  EXPECT_THAT(files_below(holding()), testing::IsEmpty());
}

TEST_F(CacheCleanup, ALinkBelowTheTargetStopsTheListingBeforeAnythingIsDeleted) {
  write_file(dir.path() / "outside" / "keep.txt", "keep");
  write_file(cache() / "t" / "a.txt", "a");
  fs::create_directories(cache() / "t" / "deeper");
  fs::create_directory_symlink(dir.path() / "outside", cache() / "t" / "deeper" / "out");
  auto refused = remove("t");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (LeaseError{K::unexpected_entry, (cache() / "t" / "deeper" / "out").string(), 0}));
  EXPECT_TRUE(fs::exists(cache() / "t" / "a.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside" / "keep.txt"));
}

TEST_F(CacheCleanup, ReadOnlyFilesGoAndVanishedFilesAreSkipped) {
  write_file(cache() / "t" / "ro.txt", "r");
  fs::permissions(cache() / "t" / "ro.txt", fs::perms::owner_read);
  write_file(cache() / "t" / "sub" / "vanishing.txt", "v");
  auto target = platform::open_folder(cache() / "t");
  auto files = list_files(target->get(), cache() / "t");
  ASSERT_TRUE(files);
  EXPECT_THAT(*files, testing::UnorderedElementsAre("ro.txt", fs::path("sub") / "vanishing.txt"));

  fs::remove_all(cache() / "t" / "sub");  // another process got there first
  std::vector<fs::path> from_root;
  for (const auto& f : *files) from_root.push_back(fs::path("t") / f);
  EXPECT_TRUE(remove_files(root_fd.get(), cache(), from_root, holding_fd.get()));
  EXPECT_FALSE(fs::exists(cache() / "t" / "ro.txt"));
}

// Lowers the open-file limit for one test, then puts it back.
class ScopedFileLimit {
 public:
  explicit ScopedFileLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~ScopedFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(CacheCleanup, AWideTreeDoesNotRunOutOfOpenFiles) {
  for (int i = 0; i < 300; ++i) write_file(cache() / "wide" / std::to_string(i) / "f", "x");
  auto target = platform::open_folder(cache() / "wide");
  ScopedFileLimit limit(128);
  auto files = list_files(target->get(), cache() / "wide");
  ASSERT_TRUE(files) << to_string(files.error());
  EXPECT_EQ(files->size(), 300u);
}

TEST(AsideNames, NeverRepeatInAProcess) {
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) names.insert(aside_name());
  EXPECT_EQ(names.size(), 100u);
  EXPECT_THAT(*names.begin(), testing::MatchesRegex(R"(\.trash-[0-9]+-[0-9]+-[0-9]+)"));
}

}  // namespace
}  // namespace corvane::cache_cleanup
