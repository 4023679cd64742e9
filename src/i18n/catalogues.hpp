#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::i18n {

// The catalogue stored in the program for a language index (English's is "{}").
std::string_view stored_catalogue(std::uint8_t index);

}  // namespace corvane::i18n
