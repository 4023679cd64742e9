#pragma once

// A pack's ZIP archive, read through its central directory and the one entry asked for.
// Entry names are UTF-8, or code page 437 turned into UTF-8 when they are not valid UTF-8.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace corvane::packs {

class Archive {
 public:
  // "{system or archive text}" on failure; a FIFO or device is refused, never waited on.
  static std::expected<Archive, std::string> open(const std::filesystem::path& path);

  bool has(std::string_view name) const;
  // At most `cap` bytes of the entry's content; the error is the archive reader's text.
  std::expected<std::string, std::string> read(std::string_view name, std::uint64_t cap) const;
  // Every entry name as text, or the text of the first name that cannot be read.
  std::expected<std::vector<std::string>, std::string> names() const;

 private:
  struct Close {
    void operator()(zip* archive) const;
  };
  std::unique_ptr<zip, Close> archive_;
};

// One JSON value read from outside (pack.mcmeta, datapacks.json): arrays and objects nest
// at most 128 levels, only white space may follow. Nothing when it does not parse.
template <class Json>
std::optional<Json> parse_outside_json(std::string_view text);

// At most `cap` bytes from the start of a regular file (never a FIFO or device); the rest is
// not read.
std::optional<std::string> read_head(const std::filesystem::path& path, std::uint64_t cap);

// Full Unicode lower-casing, for sorting names the way the player reads them.
std::string unicode_lower(std::string_view text);

// The entry's name as text, or nothing when it is not valid UTF-8.
std::optional<std::string> utf8_name(const std::filesystem::path& path);

}  // namespace corvane::packs
