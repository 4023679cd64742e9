#include "corvane/core/prepared_files.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fmt/format.h>
#include <map>
#include <thread>

#include "corvane/test/temp_home.hpp"

namespace corvane::prepared_files {
namespace {
namespace fs = std::filesystem;

// An independent reader of the data file: checks every rule of the layout and gives
// back what it holds.
struct Unpacked {
  std::string folder_path;
  std::string json;
  std::vector<std::pair<std::string, std::string>> files;  // in index order
  std::uint64_t index_start = 0;
  std::uint64_t data_start = 0;
};

std::uint64_t le(const std::string& bin, std::uint64_t at, int size) {
  std::uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bin.at(at + i));
  return v;
}

std::uint64_t up8(std::uint64_t n) { return (n + 7) / 8 * 8; }

void expect_zeros(const std::string& bin, std::uint64_t from, std::uint64_t to) {
  for (auto i = from; i < to; ++i) EXPECT_EQ(bin.at(i), '\0') << "padding byte " << i;
}

Unpacked unpack(const std::string& bin) {
  Unpacked out;
  EXPECT_EQ(bin.substr(0, 8), std::string("CVDATA\0\0", 8));
  EXPECT_EQ(le(bin, 8, 4), 2u);
  const auto m = le(bin, 12, 4), a = le(bin, 16, 8), j = le(bin, 24, 8), s = le(bin, 32, 8);
  out.folder_path = bin.substr(40, a);
  const auto p1 = up8(40 + a);
  expect_zeros(bin, 40 + a, p1);
  out.json = bin.substr(p1, j);
  const auto p2 = up8(p1 + j);
  expect_zeros(bin, p1 + j, p2);
  const auto p3 = p2 + 24 * m;
  const auto d = up8(p3 + s);
  expect_zeros(bin, p3 + s, d);
  out.index_start = p2;
  out.data_start = d;
  std::uint64_t name_at = 0, content_at = d;
  for (std::uint64_t i = 0; i < m; ++i) {
    const auto e = p2 + 24 * i;
    EXPECT_EQ(le(bin, e, 4), name_at);
    const auto name_length = le(bin, e + 4, 4);
    EXPECT_EQ(le(bin, e + 8, 8), content_at);
    const auto content_length = le(bin, e + 16, 8);
    std::string name = bin.substr(p3 + name_at, name_length);
    if (!out.files.empty()) {
      EXPECT_LT(out.files.back().first, name) << "index not sorted";
    }
    out.files.emplace_back(std::move(name), bin.substr(content_at, content_length));
    name_at += name_length;
    content_at += content_length;
  }
  EXPECT_EQ(name_at, s);
  EXPECT_EQ(content_at, bin.size());
  return out;
}

class PreparedFolder : public ::testing::Test {
 protected:
  fs::path folder() const { return dir.path() / "prepared"; }
  void put(const std::string& relative, std::string_view bytes) { test::write_file(folder() / relative, bytes); }
  std::string packed() const { return test::read_file(folder() / "corvane-data.bin"); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir;
};

TEST_F(PreparedFolder, PacksTheThreeSubFoldersSortedAndAligned) {
  put("corvane-resources.json", R"({"a":"12345"})");  // 13 bytes: 3 bytes of padding follow
  put("data/minecraft/tags/blocks.json", "tags");
  put("data/empty", "");
  put("assets/minecraft/sounds/step.ogg", "not packed");
  put("assets/minecraft/sounds/LOUD.OGG", "packed: the test is case-sensitive");
  put("assets/a.txt", "first asset");
  put("worldgen/structure/village/plains/houses/small.nbt", std::string("\x0a\x00\x00\x00", 4));
  put("other/ignored.txt", "outside the three sub-folders");

  ASSERT_TRUE(write_prepared(folder(), 1));
  const auto bin = packed();
  const auto u = unpack(bin);
  EXPECT_EQ(u.folder_path, fs::canonical(folder()).string());
  EXPECT_EQ(u.json, R"({"a":"12345"})");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"assets/a.txt", "first asset"},
      {"assets/minecraft/sounds/LOUD.OGG", "packed: the test is case-sensitive"},
      {"data/empty", ""},
      {"data/minecraft/tags/blocks.json", "tags"},
      {"worldgen/structure/village/plains/houses/small.nbt", std::string("\x0a\x00\x00\x00", 4)},
  };
  EXPECT_EQ(u.files, expected);
  EXPECT_EQ(entries(), (std::vector<std::string>{"assets", "corvane-data.bin", "corvane-resources.json", "data",
                                                 "other", "worldgen"}));
}

TEST_F(PreparedFolder, SameFolderGivesTheSameBytesWithAnyThreadCount) {
  put("corvane-resources.json", "{}");
  // More than one chunk of 512 files.
  for (int i = 0; i < 1100; ++i) put(fmt::format("data/pack/f{:04}.json", i), std::string(i % 37, 'a' + i % 26));
  put("assets/big.bin", std::string(100'000, 'x'));
  ASSERT_TRUE(write_prepared(folder(), 1));
  const auto one = packed();
  ASSERT_TRUE(write_prepared(folder(), 1));
  EXPECT_EQ(packed(), one);
  ASSERT_TRUE(write_prepared(folder(), 8));
  EXPECT_EQ(packed(), one);
  ASSERT_TRUE(write_prepared(folder(), 3));
  EXPECT_EQ(packed(), one);
  const auto u = unpack(one);
  ASSERT_EQ(u.files.size(), 1101u);
  EXPECT_EQ(u.files[0].first, "assets/big.bin");
  EXPECT_EQ(u.files[1 + 777].second, std::string(777 % 37, 'a' + 777 % 26));
}

TEST_F(PreparedFolder, NoSubFoldersGivesAnEmptyIndex) {
  // A folder path whose length is a multiple of 8 gets no padding.
  const auto base = fs::canonical(dir.path()).string().size() + 1;
  const std::string name(8 - base % 8 + 8, 'p');
  const fs::path f = dir.path() / name;
  test::write_file(f / "corvane-resources.json", "12345678");
  ASSERT_TRUE(write_prepared(f, 1));
  const auto bin = test::read_file(f / "corvane-data.bin");
  const auto u = unpack(bin);
  EXPECT_EQ(u.folder_path.size() % 8, 0u);
  EXPECT_TRUE(u.files.empty());
  EXPECT_EQ(u.data_start, u.index_start);
  EXPECT_EQ(bin.size(), 40 + u.folder_path.size() + 8);
}

TEST_F(PreparedFolder, MissingResourcesFailBeforeAnythingIsCreated) {
  put("data/x.json", "x");
  EXPECT_FALSE(write_prepared(folder(), 1));
  EXPECT_EQ(entries(), std::vector<std::string>{"data"});
}

TEST_F(PreparedFolder, RemovesOnlyTemporaryFilesOfWritersThatAreGone) {
  put("corvane-resources.json", "{}");
  put("corvane-data.bin.999999999.tmp", "left by a crashed run");
  put("corvane-data.bin.1.tmp", "a running writer's file");  // process 1 always runs
  put("corvane-data.bin.x.tmp", "not a writer's name");
  put("corvane-data.binary.tmp", "another name");
  ASSERT_TRUE(write_prepared(folder(), 1));
  EXPECT_EQ(entries(), (std::vector<std::string>{"corvane-data.bin", "corvane-data.bin.1.tmp", "corvane-data.bin.x.tmp",
                                                 "corvane-data.binary.tmp", "corvane-resources.json"}));
}

TEST_F(PreparedFolder, LinksNeverLeadOutOfTheFolderNorLoop) {
  put("corvane-resources.json", "{}");
  put("data/real.txt", "inside");
  test::write_file(dir.path() / "outside" / "secret.txt", "outside");
  fs::create_directory_symlink(folder() / "data", folder() / "data" / "loop");
  fs::create_symlink(folder() / "data" / "real.txt", folder() / "data" / "alias.txt");
  fs::create_symlink(dir.path() / "outside" / "secret.txt", folder() / "data" / "escape.txt");
  fs::create_directory_symlink(dir.path() / "outside", folder() / "assets");
  ASSERT_TRUE(write_prepared(folder(), 2));
  const auto u = unpack(packed());
  const std::vector<std::pair<std::string, std::string>> expected = {{"data/alias.txt", "inside"},
                                                                     {"data/real.txt", "inside"}};
  EXPECT_EQ(u.files, expected);
}

TEST_F(PreparedFolder, SubFolderThatIsAFileFailsTheWalk) {
  put("corvane-resources.json", "{}");
  put("data", "a file where a folder belongs");
  EXPECT_FALSE(write_prepared(folder(), 1));
  EXPECT_FALSE(fs::exists(folder() / "corvane-data.bin"));
}

TEST_F(PreparedFolder, FileNameThatIsNotUtf8FailsTheWalk) {
  put("corvane-resources.json", "{}");
  put("data/\xFF.json", "x");
  auto result = write_prepared(folder(), 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (folder() / "data" / "\xFF.json").string() + " is not UTF-8");
  EXPECT_FALSE(fs::exists(folder() / "corvane-data.bin"));
}

TEST_F(PreparedFolder, ReadersReportAChangedFile) {
  put("data/a", "aaa");
  put("data/b", "bbbb");
  put("data/c", "cc");
  std::vector<PreparedFile> files;
  ASSERT_TRUE(collect_files(folder() / "data", "data", files));
  std::sort(files.begin(), files.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
  ASSERT_EQ(files.size(), 3u);
  // 8 readers for 3 files: 5 find nothing to read.
  auto read = read_prepared(8, files);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (std::vector<std::string>{"aaa", "bbbb", "cc"}));

  put("data/b", "grown");
  auto single = read_checked(files[1]);
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error(), (folder() / "data" / "b").string() + " changed");
  auto parallel = read_prepared(4, files);
  ASSERT_FALSE(parallel);
  EXPECT_EQ(parallel.error(), (folder() / "data" / "b").string() + " changed");
}

TEST_F(PreparedFolder, FileGrowingDuringTheWriteKeepsTheOldDataFile) {
  put("corvane-resources.json", "{}");
  for (int i = 0; i < 50; ++i) put(fmt::format("data/f{:02}", i), "x");
  put("data/grows.log", "start");
  ASSERT_TRUE(write_prepared(folder(), 1));

  std::atomic<bool> stop{false};
  std::thread appender([&] {
    const int fd = ::open((folder() / "data" / "grows.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    while (!stop) {
      if (::write(fd, "+", 1) != 1) break;
    }
    ::close(fd);
  });
  // The appender runs all the time, so a write almost always sees the file change.
  std::optional<std::string> failure;
  std::string before, after;
  for (int attempt = 0; attempt < 50 && !failure; ++attempt) {
    before = packed();
    auto result = write_prepared(folder(), attempt % 2 == 0 ? 1 : 4);
    if (!result) failure = result.error();
    after = packed();
  }
  stop = true;
  appender.join();
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, (folder() / "data" / "grows.log").string() + " changed");
  EXPECT_EQ(after, before);
  for (const auto& name : entries()) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

}  // namespace
}  // namespace corvane::prepared_files
