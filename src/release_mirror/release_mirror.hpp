#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

struct DigestLine {
  std::string path;
  std::string sha256;
  std::uint64_t size = 0;
};

// One line of a digest list: "sha256 size path" with single spaces, or none.
std::optional<DigestLine> parse_digest_line(std::string_view line);

}  // namespace corvane

namespace corvane::release_mirror {

struct BuiltInRelease {
  std::string github_name;     // the tag under which GitHub lists the release
  std::string tag;             // the launcher's name for the build
  std::string checksums;       // the release's checksum list
  std::string signature_file;  // e.g. "SHA256SUMS.sig"
  std::string signature;       // one base64 line and a line feed
  std::string published_at;    // ISO 8601 UTC, 20 characters
};

// The build's own data: both ship with the program and may be empty.
std::string_view built_in_digest_list();
const std::vector<BuiltInRelease>& built_in_releases();

struct PinnedFile {
  std::string path;
  std::string sha256;
  std::uint64_t size = 0;
};

// The mirror path of one of the maker's addresses (without query), or none.
std::optional<std::string> mirror_path_for_url(std::string_view url);

// The pinned file of an address (an optional "?v=" query must start its digest).
std::optional<PinnedFile> pinned_digest_for_url(std::string_view list, std::string_view url);

struct Exact {
  std::string bytes;
};
struct Digest {
  std::string sha256;
};
using ExpectedContent = std::variant<Exact, Digest>;

// A byte source read in pieces: 0 at the end, or an error text.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual std::expected<std::size_t, std::string> read(std::span<char> buffer) = 0;
};

class MemoryReader final : public Reader {
 public:
  explicit MemoryReader(std::string bytes) : bytes_(std::move(bytes)) {}
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override;

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// Fails the read at the first byte beyond `limit`.
class CappedReader final : public Reader {
 public:
  CappedReader(std::unique_ptr<Reader> inner, std::uint64_t limit, std::string url)
      : url_(std::move(url)), inner_(std::move(inner)), remaining_(limit), limit_(limit) {}
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override;

 private:
  std::string url_;
  std::unique_ptr<Reader> inner_;
  std::uint64_t remaining_;
  std::uint64_t limit_;
};

// Hashes what passes and fails the end of the read unless the SHA-256 is the expected one.
class VerifyingReader final : public Reader {
 public:
  VerifyingReader(std::unique_ptr<Reader> inner, std::string sha256, std::string url);
  ~VerifyingReader() override;
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override;

 private:
  struct State;
  std::string expected_;
  std::string url_;
  std::unique_ptr<State> state_;
  std::unique_ptr<Reader> inner_;
  bool done_ = false;
};

// The cap of a streamed built-in release file.
inline constexpr std::uint64_t release_file_cap = 536870912;

std::unique_ptr<Reader> checking_reader(std::unique_ptr<Reader> inner, std::string sha256, std::uint64_t cap,
                                        std::string url);
std::expected<std::unique_ptr<Reader>, std::string> open_verified(std::unique_ptr<Reader> body,
                                                                  const ExpectedContent& expected, std::string url);

std::string too_long_message(std::string_view url, std::uint64_t cap);
std::string mismatch_message(std::string_view url);

// A small file read whole must equal the copy this launcher knows.
std::expected<std::string, std::string> check_small_file(std::string fetched, std::string_view known,
                                                         std::string_view url);
// Reads a small known file's body (never more than one byte past the known length) and checks it.
std::expected<std::string, std::string> fetch_small_file(Reader& body, std::string_view known, std::string_view url);
std::expected<std::string, std::string> check_bytes(std::string bytes, const ExpectedContent& expected,
                                                    std::string_view url);

// Reads a reader to its end, or until `limit` bytes were read (never asking for more).
std::expected<std::string, std::string> read_to_end(Reader& reader, std::uint64_t limit);

}  // namespace corvane::release_mirror
