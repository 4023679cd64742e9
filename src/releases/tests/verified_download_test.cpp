// The verified download: the destination changes only after the digest matched, and no part
// file outlives a download.

#include "releases/verified_download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "corvane/base/digest.hpp"
#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::releases {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class VerifiedDownload : public test::HomeTest {
 protected:
  test::TestServer server;
  test::TempDir dir;
  const std::string body = std::string(200000, 'x') + "end";
  const std::string sha = digest::sha256_hex(body);
  fs::path destination() const { return dir.path() / "download"; }

  void SetUp() override {
    server.add_file("/a/corvane-linux-x86_64.tar.gz", body);
    test::write_file(destination(), "old");
  }
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    return names;
  }
};

TEST_F(VerifiedDownload, ReplacesTheDestinationWhenTheDigestMatches) {
  std::string upper = sha;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::uint64_t size : {std::uint64_t(body.size()), std::uint64_t(0)}) {
    std::vector<double> seen;
    auto done = download_verified(server.url("/a/corvane-linux-x86_64.tar.gz"), size, "archive", upper, destination(),
                                  [&](double f) { seen.push_back(f); });
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(test::read_file(destination()), body);
    EXPECT_EQ(folder(), std::vector<std::string>{"download"});
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.back(), 1.0);
  }
}

TEST_F(VerifiedDownload, FailuresLeaveTheOldFileAndNoPartFile) {
  server.add_file("/a/short", body.substr(0, 1000));
  struct Case {
    std::string path;
    std::uint64_t size;
    std::string digest;
    std::string error;
  } cases[] = {
      {"/a/corvane-linux-x86_64.tar.gz", body.size(), std::string(64, '0'),
       "archive doesn't match its signed checksum (corrupted or tampered with), so it was not installed. Try again."},
      // One byte more than published fails before the digest is looked at.
      {"/a/corvane-linux-x86_64.tar.gz", body.size() - 1, sha,
       "Download interrupted: archive is longer than its published size of 200002 bytes."},
      {"/a/short", body.size(), sha, "archive doesn't match its signed checksum"},
      {"/a/missing", 10, sha, "/a/missing answered 404"},
  };
  for (const auto& c : cases) {
    auto done = download_verified(server.url(c.path), c.size, "archive", c.digest, destination());
    ASSERT_FALSE(done) << c.path;
    EXPECT_THAT(done.error(), HasSubstr(c.error)) << c.path;
    EXPECT_EQ(test::read_file(destination()), "old") << c.path;
    EXPECT_EQ(folder(), std::vector<std::string>{"download"}) << c.path;
  }
}

}  // namespace
}  // namespace corvane::releases
