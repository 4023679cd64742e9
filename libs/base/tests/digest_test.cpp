#include "corvane/base/digest.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "corvane/test/temp_home.hpp"

namespace corvane::digest {
namespace {

struct Vector {
  Algorithm algorithm;
  std::string input;
  std::string hex;
};

const Vector vectors[] = {
    {Algorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {Algorithm::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {Algorithm::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {Algorithm::sha512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
     "2a9ac94fa54ca49f"},
};

TEST(Digest, KnownVectorsFromBytesFilesAndStreams) {
  test::TempDir dir;
  for (const auto& v : vectors) {
    EXPECT_EQ(hex_of(v.algorithm, v.input), v.hex);
    auto path = dir.path() / "input";
    test::write_file(path, v.input);
    EXPECT_EQ(file_hex(v.algorithm, path).value(), v.hex);
    std::istringstream in(v.input);
    EXPECT_EQ(stream_hex(v.algorithm, in).value(), v.hex);
  }
}

TEST(Digest, IncrementalUpdatesEqualOneShot) {
  std::string data(3 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
  Hasher hasher(Algorithm::sha256);
  hasher.update(std::string_view(data).substr(0, 1000));
  hasher.update(std::string_view(data).substr(1000));
  EXPECT_EQ(hasher.finish_hex(), sha256_hex(data));
}

TEST(Digest, MissingFileIsAnError) {
  auto r = file_hex(Algorithm::sha1, "/nonexistent/corvane/file");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("/nonexistent/corvane/file"), std::string::npos);
}

TEST(Digest, DigestsCompareWithoutLetterCase) {
  EXPECT_TRUE(same_digest("A9993E36", "a9993e36"));
  EXPECT_FALSE(same_digest("a9993e36", "a9993e37"));
  EXPECT_FALSE(same_digest("a9993e36", "a9993e3"));
}

TEST(Digest, RawBytesAsLowerCaseHex) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(to_hex(bytes), "000fa0ff");
  EXPECT_EQ(to_hex({}), "");
}

}  // namespace
}  // namespace corvane::digest
