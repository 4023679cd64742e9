#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace corvane::digest {

enum class Algorithm { sha1, sha256, sha512 };

// Incremental digest; finish() gives lower-case hex and resets nothing (use once).
class Hasher {
 public:
  explicit Hasher(Algorithm algorithm);
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  ~Hasher();

  void update(std::span<const std::byte> bytes);
  void update(std::string_view bytes);
  std::string finish_hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string hex_of(Algorithm algorithm, std::string_view bytes);
std::string sha1_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string sha512_hex(std::string_view bytes);

// Reads the whole file; the error is a sentence naming the file.
std::expected<std::string, std::string> file_hex(Algorithm algorithm, const std::filesystem::path& path);
std::expected<std::string, std::string> stream_hex(Algorithm algorithm, std::istream& in);

// Lower-case hex of raw bytes.
std::string to_hex(std::span<const unsigned char> bytes);

// Digests compare without regard to letter case ("ABC" names the same digest as "abc").
bool same_digest(std::string_view a, std::string_view b);

}  // namespace corvane::digest
