#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "corvane/base/json_record.hpp"

namespace corvane {

// One of the 87 UI languages, by index (i18n::language_code gives its code). In memory,
// 255 stands for "automatic": follow the computer's languages.
enum class Language : std::uint8_t { english = 0, automatic = 255 };

}  // namespace corvane

namespace corvane::i18n {

// A placeholder's name (lower-case letters, digits, underscores) and the text for it.
struct FormatArgument {
  std::string_view name;
  std::string value;
};

// The translation of an English text in `language`, or the text itself. The result points
// into the process-wide tables (alive until exit) or at the caller's own text.
std::string_view lookup(Language language, std::string_view text);
// lookup() in the current language.
std::string_view translate(std::string_view text);
// Translates, then fills each "{name}" of the template with its argument's value in one pass:
// a value is never scanned for placeholders, and a placeholder without argument stays.
std::string format(std::string_view text, std::span<const FormatArgument> arguments);
std::string format(std::string_view text, std::initializer_list<FormatArgument> arguments);

// Any index of 87 or more makes English current.
void set_language(Language language);
Language current_language();

// A language by its exact code ("pt-br", never "pt-BR").
std::optional<Language> language_from_code(std::string_view code);
std::string_view code_of(Language language);

// One language's table: English text to translated text.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using LanguageTable = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Reads one catalogue (a JSON object of string members); any fault gives an empty table.
LanguageTable read_catalogue(std::string_view text);

// Test builds only: the catalogues (index order, 87 texts at most; missing ones are empty)
// that the process-wide tables are rebuilt from.
void replace_catalogues_for_tests(std::span<const std::string> catalogues);

}  // namespace corvane::i18n

template <>
struct corvane::json::Codec<corvane::Language> {
  static std::expected<corvane::Language, std::string> decode(const Json& j);
  static OrderedJson encode(const corvane::Language& language);
};
