#pragma once

#include <expected>
#include <span>
#include <string>

namespace corvane::ui::qt {

struct StoredFont {
  const char* name;
  const unsigned char* begin;
  const unsigned char* end;
};

// The TrueType files kept in the program, in registration order.
std::span<const StoredFont> stored_fonts();

// Hands every stored font to Qt's font database once; the error is "bundled fonts".
std::expected<void, std::string> register_fonts();

}  // namespace corvane::ui::qt
