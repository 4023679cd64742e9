#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::i18n {

// The UI languages by index: 0 is English, 87 in all. Codes are lower case.
inline constexpr std::uint8_t language_count = 87;

// An index of 87 or more gives English's entry.
std::string_view language_code(std::uint8_t index);
// The language's own name, as a language picker shows it.
std::string_view language_name(std::uint8_t index);

// "en_GB.UTF-8", "pt-BR", "nb-NO", ... to a language index; none when no code fits.
std::optional<std::uint8_t> language_for_locale(std::string_view tag);

// The first of the user's preferred UI languages that maps to a language; English when none.
std::uint8_t system_language();

}  // namespace corvane::i18n
