#pragma once

// The game's Named Binary Tag format (uncompressed, big-endian, Java modified UTF-8),
// read and written under caller-set limits. Input is untrusted: every length is checked
// before anything is allocated and every failure names its byte offset.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::nbt {

// Text as the file holds it: UTF-16 code units, unpaired surrogates and U+0000 kept.
using Units = std::u16string;

struct NbtValue;
struct CompoundEntry;

struct End {
  friend bool operator==(End, End) { return true; }
};
using ByteArray = std::vector<std::int8_t>;
using IntArray = std::vector<std::int32_t>;
using LongArray = std::vector<std::int64_t>;
using List = std::vector<NbtValue>;

// A map from name to value, ordered by name (code unit by code unit, a prefix first),
// at most one value per name. Kept as a sorted vector: the value type is still
// incomplete here, and reading a large tree wants few allocations.
class Compound {
 public:
  using const_iterator = std::vector<CompoundEntry>::const_iterator;

  Compound() = default;

  const_iterator begin() const;
  const_iterator end() const;
  std::size_t size() const;
  bool empty() const;
  const std::vector<CompoundEntry>& entries() const { return entries_; }

  const NbtValue* find(std::u16string_view name) const;
  NbtValue* find(std::u16string_view name);
  // Puts the value under the name, replacing a value already there.
  NbtValue& insert_or_assign(Units name, NbtValue value);
  bool erase(std::u16string_view name);

  // Builds a map from entries in any order; of a name given twice the later value counts.
  static Compound from_entries(std::vector<CompoundEntry> entries);

  friend bool operator==(const Compound& a, const Compound& b);

 private:
  std::vector<CompoundEntry> entries_;
};

// The variant index is the tag number.
enum class Tag : std::uint8_t {
  End = 0,
  Byte = 1,
  Short = 2,
  Int = 3,
  Long = 4,
  Float = 5,
  Double = 6,
  ByteArray = 7,
  String = 8,
  List = 9,
  Compound = 10,
  IntArray = 11,
  LongArray = 12,
};

struct NbtValue {
  using Data = std::variant<End, std::int8_t, std::int16_t, std::int32_t, std::int64_t, float, double, ByteArray,
                            Units, List, Compound, IntArray, LongArray>;
  Data data;

  NbtValue() = default;
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, NbtValue> && std::is_constructible_v<Data, T>)
  NbtValue(T&& value) : data(std::forward<T>(value)) {}  // NOLINT(google-explicit-constructor)

  Tag tag() const { return static_cast<Tag>(data.index()); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(data);
  }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&data);
  }
  template <class T>
  T* as() {
    return std::get_if<T>(&data);
  }

  // The value stored under the name when this is a Compound; null otherwise. The key
  // text is UTF-8 and is converted in a buffer that each thread reuses.
  const NbtValue* get(std::string_view key) const;

  // Floats compare by bit pattern, except that any two NaNs are equal.
  friend bool operator==(const NbtValue& a, const NbtValue& b);
};

struct CompoundEntry {
  Units name;
  NbtValue value;
  friend bool operator==(const CompoundEntry& a, const CompoundEntry& b) = default;
};

// A document: the root's name and value.
struct NbtRoot {
  Units name;
  NbtValue value;
  friend bool operator==(const NbtRoot& a, const NbtRoot& b) = default;
};

// Bytes: the largest input position a read may reach, or the largest output a write
// may produce. Nodes: the largest number of values. Depth: Lists and Compounds may
// sit at depths below it (the root is at depth 0).
struct NbtLimits {
  std::uint64_t bytes;
  std::uint64_t nodes;
  std::uint64_t depth;
};

// What every caller passes, for reading and for writing.
inline constexpr NbtLimits standard_limits{67'108'864, 1'000'000, 512};

struct NbtError {
  std::string message;
  std::uint64_t offset = 0;
  friend bool operator==(const NbtError& a, const NbtError& b) = default;
};
// "NBT at byte {offset}: {message}"
std::string to_string(const NbtError& error);

struct ReadResult {
  NbtRoot root;
  // Where the root ended; bytes after it are not read.
  std::uint64_t consumed = 0;
};

std::expected<ReadResult, NbtError> read_root(std::string_view input, const NbtLimits& limits);
// Whatever read_root gives, write_root writes back under the same limits: U+0000 goes as
// 0xC0 0x80, or as the raw 0x00 the reader also takes where only that fits.
std::expected<std::string, NbtError> write_root(const NbtRoot& root, const NbtLimits& limits);

// Java modified UTF-8 to code units; nothing when the bytes are not valid.
std::optional<Units> decode_modified_utf8(std::string_view bytes);

// Conversions at the caller's edge. Invalid UTF-8 and unpaired surrogates become U+FFFD.
Units to_units(std::string_view text);
std::string to_text(std::u16string_view units);

}  // namespace corvane::nbt
