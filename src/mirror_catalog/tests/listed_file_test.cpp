#include <gtest/gtest.h>

#include "corvane/base/digest.hpp"
#include "mirror_catalog/listed_file.hpp"

namespace corvane::mirror_catalog {
namespace {

// Gives its bytes in small pieces, then fails when told to.
class PieceReader final : public release_mirror::Reader {
 public:
  PieceReader(std::string bytes, bool fail_at_end) : bytes_(std::move(bytes)), fail_(fail_at_end) {}
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    if (at_ == bytes_.size()) {
      if (fail_) return std::unexpected(std::string("connection reset"));
      return 0;
    }
    const std::size_t n = std::min<std::size_t>({buffer.size(), 3, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, buffer.data());
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
  bool fail_;
};

std::string read_all(release_mirror::Reader& reader) {
  std::string out;
  char buffer[4];
  while (auto n = reader.read(buffer)) {
    if (*n == 0) break;
    out.append(buffer, *n);
  }
  return out;
}

TEST(ListedFile, AcceptsOnlyTheListedBytes) {
  const std::string body = "launcher build bytes";
  const ListedFileCheck listed{body.size(), digest::sha256_hex(body), "corvane-launcher.AppImage"};
  auto passed = check_listed_file(listed, std::make_unique<PieceReader>(body, false));
  ASSERT_TRUE(passed) << passed.error();
  EXPECT_EQ(read_all(**passed), body);

  const std::string refused = "corvane-launcher.AppImage is not the file Corvane's mirror catalog lists, so it was not used.";
  struct Case {
    const char* label;
    std::string bytes;
    ListedFileCheck listed;
  } cases[] = {
      {"one byte longer", body + "!", listed},
      {"shorter", body.substr(1), listed},
      {"other digest", std::string(body.size(), 'x'), listed},
      {"digest listed in capitals", body, {body.size(), "", listed.display_name}},
  };
  cases[3].listed.sha256 = listed.sha256;
  for (auto& c : cases[3].listed.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto checked = check_listed_file(c.listed, std::make_unique<PieceReader>(c.bytes, false));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), refused);
  }
}

TEST(ListedFile, AReadErrorIsAnInterruptedDownload) {
  const std::string body = "abc";
  auto checked = check_listed_file({10, digest::sha256_hex(body), "x"}, std::make_unique<PieceReader>(body, true));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "Download interrupted: connection reset");
  // Reading stops one byte past the listed size, so a failure beyond it is never reached.
  EXPECT_EQ(check_listed_file({2, "", "x"}, std::make_unique<PieceReader>(body, true)).error(),
            "x is not the file Corvane's mirror catalog lists, so it was not used.");
}

}  // namespace
}  // namespace corvane::mirror_catalog
