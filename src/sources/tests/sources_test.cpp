#include "sources/sources.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "corvane/base/digest.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::sources {
namespace {

class MapFetcher : public Fetcher {
 public:
  std::map<std::string, std::expected<std::string, std::string>, std::less<>> answers;
  std::expected<std::string, std::string> fetch(std::string_view url) const override {
    auto it = answers.find(url);
    if (it == answers.end()) return std::unexpected(std::string(url) + " answered 404");
    return it->second;
  }
};

TEST(PinnedFetch, OnlyThePinnedBytesPass) {
  MapFetcher fetcher;
  fetcher.answers.emplace("https://maven.test/a.jar", std::string("jar bytes"));
  const auto right = digest::sha1_hex("jar bytes");
  auto upper = right;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);

  EXPECT_EQ(fetch_pinned(fetcher, "https://maven.test/a.jar", right), "jar bytes");
  EXPECT_EQ(fetch_pinned(fetcher, "https://maven.test/a.jar", upper), "jar bytes");
  auto wrong = fetch_pinned(fetcher, "https://maven.test/a.jar", digest::sha1_hex("other"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "is not the one Corvane pins (sha1 " + right + ")");
  EXPECT_FALSE(fetch_pinned(fetcher, "https://maven.test/a.jar", ""));
  auto missing = fetch_pinned(fetcher, "https://maven.test/b.jar", right);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "https://maven.test/b.jar answered 404");
}

TEST(PinnedFetch, DigestOfFilesOnDisk) {
  test::TempDir dir;
  test::write_file(dir.path() / "empty", "");
  test::write_file(dir.path() / "big", std::string(3 * 1048576 + 7, 'z'));
  EXPECT_EQ(file_sha1(dir.path() / "empty"), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(file_sha1(dir.path() / "big"), digest::sha1_hex(std::string(3 * 1048576 + 7, 'z')));
  EXPECT_EQ(file_sha1(dir.path() / "missing"), std::nullopt);
  EXPECT_EQ(file_sha1(dir.path()), std::nullopt);
}

TEST(PinnedFetch, WritersInTwoProcessesNeverShareAPartialFile) {
  test::TempDir dir;
  const auto target = dir.path() / "b.jar";
  // The partial file of another writer that is still running (pid 1 always is).
  test::write_file(dir.path() / "b.jar.1.partial", "another writer's half");
  ASSERT_TRUE(write_file(target, "mine"));
  EXPECT_EQ(test::read_file(target), "mine");
  EXPECT_EQ(test::read_file(dir.path() / "b.jar.1.partial"), "another writer's half");
}

TEST(PinnedFetch, WritesReplaceWholeOrNotAtAll) {
  test::TempDir dir;
  const auto target = dir.path() / "libraries" / "a" / "b.jar";
  ASSERT_TRUE(write_file(target, "first"));
  EXPECT_EQ(test::read_file(target), "first");
  ASSERT_TRUE(write_file(target, "second"));
  EXPECT_EQ(test::read_file(target), "second");
  const auto partial = [](const std::filesystem::path& target) {
    return target.parent_path() / fmt::format("{}.{}.partial", target.filename().string(), ::getpid());
  };
  EXPECT_FALSE(std::filesystem::exists(partial(target)));

  // A folder where the file should go: the rename fails, the partial file goes away.
  const auto blocked = dir.path() / "blocked";
  std::filesystem::create_directories(blocked / "inside");
  auto failed = write_file(blocked, "x");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with(blocked.string() + ": ")) << failed.error();
  EXPECT_FALSE(std::filesystem::exists(partial(blocked)));
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
}

}  // namespace
}  // namespace corvane::sources
