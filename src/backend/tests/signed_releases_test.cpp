// The rules that turn a release's SHA256SUMS and signature into the archive's digest.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/signatures.hpp"
#include "corvane/test/signing.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

using ::testing::HasSubstr;

TEST(ChecksumEntries, TheLenientReleaseForm) {
  const std::string lower(64, 'a'), upper(64, 'A');
  struct Case {
    std::string text;
    std::optional<std::vector<ChecksumEntry>> entries;
  } cases[] = {
      {lower + "  a.tar.gz\n", std::vector<ChecksumEntry>{{"a.tar.gz", lower}}},
      {lower + " a.tar.gz", std::vector<ChecksumEntry>{{"a.tar.gz", lower}}},
      {upper + " *a b.zip\n\n  \n", std::vector<ChecksumEntry>{{"a b.zip", lower}}},
      {lower + "   three", std::vector<ChecksumEntry>{{" three", lower}}},
      {"", std::vector<ChecksumEntry>{}},
      {lower + "   ", std::nullopt},
      {lower + "  ", std::nullopt},
      {std::string(63, 'a') + "  short", std::nullopt},
      {std::string(64, 'g') + "  not-hex", std::nullopt},
      {lower + "\tname", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_checksum_entries(c.text);
    EXPECT_EQ(got ? std::optional(*got) : std::nullopt, c.entries) << c.text;
  }
  EXPECT_EQ(parse_checksum_entries("ok\n").error(), "SHA256SUMS: ok is not `<sha256>  <file>`");
}

class SignedRelease : public ::testing::Test {
 protected:
  test::SigningKey key;
  std::vector<PublicKey> keys = *parse_key_lines(key.public_base64());
  const std::string digest = std::string(64, 'c');
  std::string sums = digest + "  corvane-linux-x86_64.tar.gz\n" + std::string(64, 'd') + "  corvane-windows-x64.zip\n";
  std::string sign(std::string_view tag) { return key.sign_base64(fmt::format("corvane release {}\n", tag) + sums); }
};

TEST_F(SignedRelease, GivesTheDigestOnlyForASignedListedArchive) {
  const auto ok = sign("v2026.10.20");
  // A comment and a bad line do not spoil a good signature line.
  EXPECT_EQ(require_signed_release("v2026.10.20", "corvane-linux-x86_64.tar.gz", sums, "# c\n!!\n" + ok, keys), digest);
  struct Case {
    std::string tag, archive;
    std::optional<std::string> sums, signature;
    std::vector<PublicKey> keys;
    std::string error;
  } cases[] = {
      {"v2026.10.20", "CORVANE-linux-x86_64.tar.gz", sums, ok, keys,
       "CORVANE-linux-x86_64.tar.gz is not in v2026.10.20's signed checksums, so it was not installed."},
      {"v2026.10.20", "corvane-linux-x86_64.tar.gz", std::nullopt, ok, keys,
       "v2026.10.20 is not signed, and Corvane installs only signed releases: pick a newer version."},
      {"v2026.10.20", "corvane-linux-x86_64.tar.gz", sums, std::nullopt, keys, "v2026.10.20 is not signed"},
      {"v2026.10.21", "corvane-linux-x86_64.tar.gz", sums, ok, keys,
       "v2026.10.21's signature doesn't match Corvane's release key, so it was not installed. The download may have "
       "been tampered with: please report it on Discord or GitHub."},
      {"v2026.10.20", "corvane-linux-x86_64.tar.gz", sums + " ", ok, keys, "signature doesn't match"},
      {"v2026.10.20",
       "corvane-linux-x86_64.tar.gz",
       sums,
       ok,
       {},
       "This build has no release key built in, so it can't check downloads: none are installed."},
  };
  for (const auto& c : cases) {
    auto got = require_signed_release(c.tag, c.archive, c.sums, c.signature, c.keys);
    ASSERT_FALSE(got) << c.error;
    EXPECT_THAT(got.error(), HasSubstr(c.error));
  }
}

TEST_F(SignedRelease, TheInstallGateRefusesOtherChannelsFirst) {
  const std::string sdk = "sdk-" + std::string(40, 'a');
  struct Case {
    std::string tag, error;
  } cases[] = {
      {"nightly", "nightly is a Nightly build: only a launcher with Nightly turned on installs it."},
      {"snapshot-2026-01-01-abcdef0",
       "snapshot-2026-01-01-abcdef0 is a snapshot build: only `corvane-launcher install snapshot-2026-01-01-abcdef0` "
       "installs it."},
      {sdk, sdk + " is a mod SDK, not a game release: it is never installed as the game."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(install_gate(c.tag, "corvane-linux-x86_64.tar.gz", sums, sign(c.tag), keys).error(), c.error);
  EXPECT_EQ(install_gate("v1.0.0", "corvane-linux-x86_64.tar.gz", sums, sign("v1.0.0"), keys), digest);
}

TEST_F(SignedRelease, DatedBuildsAreBoundToTheirName) {
  const std::string name = "nightly-2026-03-01-1a2b3c4";
  EXPECT_EQ(
      dated_build_signed_checksum(ReleaseChannel::nightly, name, "corvane-linux-x86_64.tar.gz", sums, sign(name), keys),
      digest);
  // Signed for the moving tag, not for this build.
  EXPECT_THAT(dated_build_signed_checksum(ReleaseChannel::nightly, name, "corvane-linux-x86_64.tar.gz", sums,
                                          sign("nightly"), keys)
                  .error(),
              HasSubstr("signature doesn't match"));
  EXPECT_THAT(dated_build_signed_checksum(ReleaseChannel::nightly, name, "a", sums, std::nullopt, keys).error(),
              HasSubstr(name + " has no SHA256SUMS.v2.sig"));
  EXPECT_EQ(dated_build_signed_checksum(ReleaseChannel::snapshot, name, "a", sums, sign(name), keys).error(),
            name + " doesn't name a Snapshot build's date and commit, so it can't be checked: not installed.");
}

TEST(DatedBuildNames, Form) {
  struct Case {
    ReleaseChannel channel;
    const char* tag;
    bool dated;
  } cases[] = {
      {ReleaseChannel::nightly, "nightly-2026-03-01-1a2b3c4", true},
      {ReleaseChannel::nightly,
       "nightly-2026-03-01-"
       "0123456789012345678901234567890123456789",
       true},
      {ReleaseChannel::nightly, "nightly-2026-03-01-ABC1234", false},
      {ReleaseChannel::nightly, "nightly-2026-03-01-1a2b3c", false},
      {ReleaseChannel::nightly,
       "nightly-2026-03-01-"
       "01234567890123456789012345678901234567890",
       false},
      {ReleaseChannel::nightly, "nightly-2026-3-01-1a2b3c4", false},
      {ReleaseChannel::snapshot, "snapshot-2026-03-01-1a2b3c4", true},
      {ReleaseChannel::snapshot, "nightly-2026-03-01-1a2b3c4", false},
      {ReleaseChannel::release, "v1.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_dated_build_tag(c.channel, c.tag), c.dated) << c.tag;
}

TEST(SignedChecksum, ComparesIgnoringCase) {
  const std::string sha(64, 'a');
  EXPECT_TRUE(check_signed_checksum("x", sha, std::string(64, 'A')));
  EXPECT_EQ(check_signed_checksum("a.tar.gz", sha, std::string(64, 'b')).error(),
            "a.tar.gz doesn't match its signed checksum (corrupted or tampered with), so it was not installed. Try "
            "again.");
  EXPECT_FALSE(check_signed_checksum("x", sha, sha + "a"));
}

TEST(ReleaseKeys, BuiltInListIsEmptyAndOnlyTheMakersRepositoryHasKeys) {
  test::ScopedEnv none("CORVANE_TEST_RELEASE_KEY_FILE", std::nullopt);
  EXPECT_TRUE(release_keys_for(release_repository).empty());
  EXPECT_FALSE(presigning_digest(release_repository, "v2026.10.12", "corvane-linux-x86_64.tar.gz"));
  test::TempDir dir;
  test::SigningKey key;
  test::write_file(dir.path() / "keys", "# k\n" + key.public_base64() + "\n");
  test::ScopedEnv file("CORVANE_TEST_RELEASE_KEY_FILE", (dir.path() / "keys").string());
  EXPECT_EQ(release_keys_for(release_repository).size(), 1u);
  EXPECT_TRUE(release_keys_for("someone/corvane").empty());
  test::write_file(dir.path() / "keys", key.public_base64() + "\nnot base64!\n");
  EXPECT_TRUE(release_keys_for(release_repository).empty());
  EXPECT_THAT(parse_key_lines("not base64!").error(), HasSubstr("not base64!: not base64 ("));
}

}  // namespace
}  // namespace corvane::backend
