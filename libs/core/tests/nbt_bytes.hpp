#pragma once

// Builds NBT bytes by hand for tests.

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/core/nbt.hpp"

namespace corvane::nbt::test {

class Bytes {
 public:
  Bytes& u8(std::uint8_t v) {
    s_.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
  Bytes& i32(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return u8(u >> 24).u8((u >> 16) & 0xFF).u8((u >> 8) & 0xFF).u8(u & 0xFF);
  }
  Bytes& i64(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    return i32(static_cast<std::int32_t>(u >> 32)).i32(static_cast<std::int32_t>(u & 0xFFFFFFFF));
  }
  Bytes& raw(std::string_view bytes) {
    s_.append(bytes);
    return *this;
  }
  // A length-prefixed ASCII name or string.
  Bytes& str(std::string_view ascii) { return u16(static_cast<std::uint16_t>(ascii.size())).raw(ascii); }
  // A root header: tag and empty name.
  Bytes& root(std::uint8_t tag) { return u8(tag).u16(0); }
  Bytes& repeat(std::uint8_t v, std::size_t n) {
    s_.append(n, static_cast<char>(v));
    return *this;
  }

  const std::string& str() const { return s_; }
  operator std::string_view() const { return s_; }  // NOLINT(google-explicit-constructor)
  std::size_t size() const { return s_.size(); }

 private:
  std::string s_;
};

// The limits callers use, with one of them changed.
inline NbtLimits with_bytes(std::uint64_t bytes) { return {bytes, standard_limits.nodes, standard_limits.depth}; }
inline NbtLimits with_nodes(std::uint64_t nodes) { return {standard_limits.bytes, nodes, standard_limits.depth}; }
inline NbtLimits with_depth(std::uint64_t depth) { return {standard_limits.bytes, standard_limits.nodes, depth}; }

}  // namespace corvane::nbt::test
