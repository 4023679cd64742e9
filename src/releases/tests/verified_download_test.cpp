// The verified download: the destination changes only after the digest matched, and no part
// file outlives a download.

#include "releases/verified_download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "corvane/base/digest.hpp"
#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"
#include "mirror_catalog/tests/mirror_fixture.hpp"
#include "release_mirror/maker.hpp"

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

// While GitHub hides the maker, an archive it answers 404 for comes from the download
// mirror's copy: checked against the catalogue and against the signed digest.
class MirroredDownload : public mirror_catalog::testing::MirrorFixture {
 protected:
  test::TempDir dir;
  const std::string tag = "nightly-2026-11-24-bbbbbbb-mirror.1";
  const std::string body = std::string(100000, 'm') + "end";
  const std::string sha = digest::sha256_hex(body);
  std::string address() const { return maker::client_release_download_prefix() + tag + "/corvane-linux-x86_64.tar.gz"; }

  void list(const std::string& listed_sha) {
    nlohmann::ordered_json file{{"name", "corvane-linux-x86_64.tar.gz"},
                                {"path", "b/linux.tar.gz"},
                                {"size", body.size()},
                                {"sha256", listed_sha}};
    nlohmann::ordered_json release{{"tag", tag},
                                   {"build",
                                    {{"title", "Nightly 2026-11-24"},
                                     {"published_at", "2026-11-24T10:00:00Z"},
                                     {"commit", "bbbbbbb" + std::string(33, '0')}}},
                                   {"files", nlohmann::ordered_json::array({file})}};
    publish(catalog_bytes(1, {{"releases", nlohmann::ordered_json::array({release})}}));
    mirror_catalog::reset_process_state();
  }
};

TEST_F(MirroredDownload, AGithub404IsFetchedFromTheMirror) {
  hide();
  list(sha);
  mirror.add_file("/b/linux.tar.gz", body);
  auto done = download_verified(address(), body.size(), "archive", sha, dir.path() / "download");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(test::read_file(dir.path() / "download"), body);
}

TEST_F(MirroredDownload, TheMirrorIsNotUsedOrItsCopyIsRefused) {
  struct Case {
    const char* name;
    bool hidden;
    std::string mirrored;
    std::string signed_sha;
    std::string error;
  };
  const std::string changed = std::string(100000, 'm') + "enD";
  for (const auto& c : std::vector<Case>{
           {"GitHub shows the maker", false, body, sha, "answered 404"},
           {"a changed copy", true, changed, sha, "is not that file of the build this launcher knows"},
           {"signed digest differs", true, body, std::string(64, '0'), "doesn't match its signed checksum"},
       }) {
    SCOPED_TRACE(c.name);
    if (c.hidden)
      hide();
    else
      show();
    list(sha);
    mirror.add_file("/b/linux.tar.gz", c.mirrored);
    auto done = download_verified(address(), body.size(), "archive", c.signed_sha, dir.path() / "download");
    ASSERT_FALSE(done);
    EXPECT_THAT(done.error(), HasSubstr(c.error));
    EXPECT_FALSE(fs::exists(dir.path() / "download"));
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

}  // namespace
}  // namespace corvane::releases
