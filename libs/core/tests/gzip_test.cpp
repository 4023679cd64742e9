#include <gtest/gtest.h>

#include <string>

#include "corvane/core/gzip.hpp"

namespace corvane::gzip {
namespace {

TEST(Gzip, OneMemberWithinALimit) {
  std::string data;
  for (int i = 0; i < 100'000; ++i) data += std::to_string(i);
  const std::string packed = compress(data, 6);
  EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(decompress(packed, data.size()), data);
  EXPECT_EQ(decompress(packed + "trailing bytes", data.size() + 10), data);
  // Beyond the limit nothing more is read: the first bytes are what is kept.
  EXPECT_EQ(decompress(packed, 1000), data.substr(0, 1000));
  EXPECT_EQ(decompress(compress("", 6), 10), "");

  EXPECT_EQ(decompress(packed.substr(0, packed.size() / 2), data.size()), std::nullopt);
  EXPECT_EQ(decompress("plain bytes", 100), std::nullopt);
  EXPECT_EQ(decompress("", 100), std::nullopt);
}

}  // namespace
}  // namespace corvane::gzip
