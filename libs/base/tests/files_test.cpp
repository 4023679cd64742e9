#include "corvane/base/files.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "corvane/test/temp_home.hpp"

namespace corvane {
namespace {

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WriteAtomic, ReplacesTheFileAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  auto path = dir.path() / "settings.json";
  ASSERT_TRUE(files::write_atomic(path, "first"));
  ASSERT_TRUE(files::write_atomic(path, "second, longer"));
  EXPECT_EQ(test::read_file(path), "second, longer");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteAtomic, UsesTheGivenTemporaryName) {
  test::TempDir dir;
  // A stale temporary file of an earlier crash is simply overwritten.
  test::write_file(dir.path() / "data.json.tmp", "stale");
  ASSERT_TRUE(files::write_atomic(dir.path() / "data.json", "{}", {.temp_name = "data.json.tmp"}));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.json"});
}

TEST(WriteAtomic, FailureKeepsTheOldFileAndLeavesNothingBehind) {
  test::TempDir dir;
  // The target is a non-empty folder, so the rename must fail after the temporary file was written.
  std::filesystem::create_directories(dir.path() / "target" / "inside");
  auto result = files::write_atomic(dir.path() / "target", "bytes");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("target"), std::string::npos);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});

  auto missing = files::write_atomic(dir.path() / "no-such-folder" / "file", "bytes");
  EXPECT_FALSE(missing);
}

// A write killed between creating its temporary file and the rename leaves that file; the
// next write of the same file removes it once its process is gone.
TEST(WriteAtomic, SweepsTemporaryFilesOfProcessesThatAreGone) {
  test::TempDir dir;
  const files::WriteOptions options{.temp_name = "settings.{pid}.tmp"};
  for (const char* name : {"settings.2147483646.tmp", "settings.1.tmp", "settings.x.tmp", "other.2147483646.tmp",
                           "settings.2147483646.tmp.keep"})
    test::write_file(dir.path() / name, "left");
  ASSERT_TRUE(files::write_atomic(dir.path() / "settings.json", "{}", options));
  // Process 1 always runs; the other names are not of this writer's naming.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"other.2147483646.tmp", "settings.1.tmp",
                                                            "settings.2147483646.tmp.keep", "settings.json",
                                                            "settings.x.tmp"}));
  EXPECT_EQ(files::temp_path(dir.path() / "settings.json", options).filename(),
            fmt::format("settings.{}.tmp", ::getpid()));
  // The default name carries the process id too, and the time where the name asks for it.
  test::write_file(dir.path() / ".data.json.2147483646.tmp", "left");
  test::write_file(dir.path() / "location.2147483646.1797562737667648042.new", "left");
  ASSERT_TRUE(files::write_atomic(dir.path() / "data.json", "{}"));
  ASSERT_TRUE(files::write_atomic(dir.path() / "location.json", "{}", {.temp_name = "location.{pid}.{time}.new"}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".data.json.2147483646.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "location.2147483646.1797562737667648042.new"));
}

// Threads of one process share the temporary name of a file: their writes take turns.
TEST(WriteAtomic, WritesOfOneFileFromManyThreadsTakeTurns) {
  test::TempDir dir;
  const auto path = dir.path() / "settings.json";
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> writers;
    for (int t = 0; t < 8; ++t)
      writers.emplace_back([&, t] {
        for (int i = 0; i < 25; ++i)
          if (!files::write_atomic(path, std::string(1000 + t, static_cast<char>('a' + t)),
                                   {.temp_name = "settings.{pid}.tmp"}))
            ++failures;
      });
  }
  EXPECT_EQ(failures.load(), 0);
  const std::string last = test::read_file(path);
  ASSERT_GE(last.size(), 1000u);
  EXPECT_EQ(last, std::string(last.size(), last.front()));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteAtomic, StreamedContentAndItsFailure) {
  test::TempDir dir;
  const auto path = dir.path() / "data.bin";
  auto fill = [](int fd) -> std::expected<void, std::string> {
    return ::write(fd, "streamed", 8) == 8 ? std::expected<void, std::string>{}
                                           : std::unexpected(std::string("short write"));
  };
  ASSERT_TRUE(files::write_atomic_with(path, fill));
  EXPECT_EQ(test::read_file(path), "streamed");
  // The content's own failure is the error; the old file stays and nothing is left.
  auto failed = files::write_atomic_with(path, [](int fd) -> std::expected<void, std::string> {
    (void)::write(fd, "part", 4);
    return std::unexpected(std::string("the source changed"));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the source changed");
  EXPECT_EQ(test::read_file(path), "streamed");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.bin"});
}

TEST(WriteAtomic, OwnerOnlyFilesAreNotReadableByOthers) {
  test::TempDir dir;
  auto path = dir.path() / "secret.json";
  test::write_file(path, "old");
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(files::write_atomic(path, "new", {.owner_only = true}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ReadFile, ReadsWholeFilesAndNamesMissingOnes) {
  test::TempDir dir;
  std::string big(300000, 'x');
  big[299999] = 'y';
  test::write_file(dir.path() / "big", big);
  EXPECT_EQ(files::read(dir.path() / "big", big.size()).value(), big);
  auto missing = files::read_raw(dir.path() / "missing", 100);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().missing());
  EXPECT_EQ(files::read(dir.path() / "missing", 100).error(), (dir.path() / "missing").string() + ": No such file or directory");
}

// A data folder can hold anything: none of it may hang the reader or fill its memory.
TEST(ReadFile, RefusesWhatIsNoRegularFileOrTooLarge) {
  test::TempDir dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero");
  std::filesystem::create_directories(dir.path() / "folder");
  test::write_file(dir.path() / "eleven", "01234567890");
  test::write_file(dir.path() / "ten", "0123456789");
  struct Case {
    std::string name;
    std::uint64_t limit;
    files::ReadError::Kind kind;
    std::string reason;
  };
  using Kind = files::ReadError::Kind;
  for (const Case& c : std::vector<Case>{
           {"fifo", 1 << 20, Kind::not_regular, "not a regular file"},
           {"zero", 1 << 20, Kind::not_regular, "not a regular file"},
           {"folder", 1 << 20, Kind::not_regular, "not a regular file"},
           {"eleven", 10, Kind::too_large, "larger than 10 bytes"},
           {"eleven", 2048, Kind::system, ""},
       }) {
    auto read = files::read_raw(dir.path() / c.name, c.limit);
    if (c.reason.empty()) {
      EXPECT_EQ(read.value(), "01234567890");
      continue;
    }
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind, c.kind) << c.name;
    EXPECT_FALSE(read.error().missing());
    EXPECT_EQ(files::read(dir.path() / c.name, c.limit).error(), (dir.path() / c.name).string() + ": " + c.reason);
  }
  EXPECT_EQ(files::read(dir.path() / "ten", 10).value(), "0123456789");
  EXPECT_EQ(files::size_text(1 << 20), "1 MiB");
  EXPECT_EQ(files::size_text(64 << 10), "64 KiB");
  EXPECT_EQ(files::size_text(1000), "1000 bytes");
}

TEST(SafeComponent, RefusesNamesThatLeaveTheirFolder) {
  struct Case {
    std::string name;
    bool ok;
  };
  const Case cases[] = {
      {"sodium-0.5.jar", true}, {"Über Pack", true}, {".hidden", true},
      {"", false},  {".", false}, {"..", false}, {"a/b", false}, {"a\\b", false},
      {std::string("a\0b", 3), false}, {"C:evil", false}, {"name.", false}, {"name ", false}, {"tab\there", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::safe_component(c.name).has_value(), c.ok) << "name: " << c.name;
  }
}

}  // namespace
}  // namespace corvane
