#include "github/github_cache.hpp"

#include <gtest/gtest.h>

#include "corvane/base/digest.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::github_cache {
namespace {

class SavedAnswers : public test::HomeTest {
 protected:
  const std::string url = "https://api.github.com/repos/corvane/corvane/releases";
  std::filesystem::path path() const { return store_folder() / entry_file_name(url); }
};

TEST_F(SavedAnswers, FileNameIsTheAddressDigest) {
  EXPECT_EQ(entry_file_name(url), digest::sha256_hex(url) + ".json");
  EXPECT_EQ(store_folder(), home.launcher_home() / "cache" / "github");
}

TEST_F(SavedAnswers, WrittenCompactAndReadBack) {
  github::save_answer({url, "\"abc\"", 42, nlohmann::ordered_json::array({1, 2}), false});
  EXPECT_EQ(test::read_file(path()),
            "{\"url\":\"" + url + "\",\"etag\":\"\\\"abc\\\"\",\"saved\":42,\"body\":[1,2],\"mirror\":false}");
  EXPECT_FALSE(std::filesystem::exists(store_folder() / (digest::sha256_hex(url) + ".partial")));
  auto kept = read_entry(path(), url);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->etag, "\"abc\"");
  EXPECT_EQ(kept->saved, 42u);
  EXPECT_EQ(github_body(url), nlohmann::ordered_json::array({1, 2}));
}

TEST_F(SavedAnswers, ForeignMalformedAndMirrorEntries) {
  struct Case {
    std::string text;
    bool read;
  } cases[] = {
      {"{\"url\":\"" + url + "\",\"etag\":null,\"saved\":1,\"body\":{}}", true},
      {"[\"" + url + "\",\"e\",1,{},false]", true},
      {"{\"url\":\"https://other\",\"etag\":\"\",\"saved\":1,\"body\":{}}", false},
      {"{\"url\":\"" + url + "\",\"etag\":\"\",\"saved\":1}", false},
      {"{\"url\":\"" + url + "\",\"etag\":\"\",\"saved\":-1,\"body\":{}}", false},
      {"{\"url\":\"" + url + "\",\"etag\":\"\",\"saved\":1,\"body\":{}} trailing", false},
      {"{\"url\":\"" + url + "\",\"etag\":\"\",\"saved\":1,\"body\":{}} \n\t", true},
      {"not json", false},
  };
  for (const auto& c : cases) {
    test::write_file(path(), c.text);
    EXPECT_EQ(read_entry(path(), url).has_value(), c.read) << c.text;
  }
  test::write_file(path(), "{\"url\":\"" + url + "\",\"etag\":\"\",\"saved\":1,\"body\":{},\"mirror\":true}");
  EXPECT_TRUE(read_entry(path(), url));
  EXPECT_FALSE(github_body(url));
  std::filesystem::remove(path());
  EXPECT_FALSE(read_entry(path(), url));
}

}  // namespace
}  // namespace corvane::github_cache
