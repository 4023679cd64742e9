#include <gtest/gtest.h>

#include <cstdio>

#include "cli/output.hpp"

namespace corvane::cli {
namespace {

std::string drawn(bool drawing, const std::vector<float>& fractions) {
  std::FILE* f = std::tmpfile();
  {
    ProgressLine line("Downloading", f, drawing);
    for (float x : fractions) line.report(x);
  }
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[256];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  std::fclose(f);
  return out;
}

TEST(Output, JsonDocumentKeepsInsertionOrder) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["b"] = 1;
  o["a"] = nlohmann::ordered_json::array();
  o["c"] = nlohmann::ordered_json::object();
  EXPECT_EQ(json_document(o), "{\n  \"b\": 1,\n  \"a\": [],\n  \"c\": {}\n}\n");
  EXPECT_EQ(json_document(nlohmann::ordered_json::object()), "{}\n");
}

TEST(Output, ProgressLineDrawsOnlyWhenThePercentageChanges) {
  EXPECT_EQ(drawn(true, {0.5f, 0.5f, 0.501f}), "\rDownloading  50%");
  EXPECT_EQ(drawn(true, {0.05f, 1.0f}), "\rDownloading   5%\rDownloading 100%\n");
  EXPECT_EQ(drawn(true, {std::nanf("")}), "\rDownloading   0%");
  EXPECT_EQ(drawn(false, {0.5f, 1.0f}), "");
}

TEST(Output, ErrorTexts) {
  auto e = std::make_error_code(std::errc::no_such_file_or_directory);
  EXPECT_EQ(io_error_text(e), "No such file or directory (os error 2)");
  EXPECT_EQ(path_error_text("/x/y", e), "/x/y: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace corvane::cli
