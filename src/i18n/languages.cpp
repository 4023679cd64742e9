#include "i18n/languages.hpp"

#include <array>
#include <string>

#include "corvane/platform/folders.hpp"

namespace corvane::i18n {
namespace {

constexpr std::array<std::string_view, language_count> codes = {
    "en", "fr", "ru", "de", "zh", "es", "uk", "pl", "pt-br", "ja", "tr", "ko", "hr", "ar", "hi",
    "id", "pt", "he", "hu", "ro", "da", "fi", "no", "bg", "sk", "lt", "it", "nl", "vi", "th",
    "ur", "cs", "sv", "el", "fa", "ca", "et", "lv", "sl", "sr", "is", "af", "ms", "be", "az",
    "uz", "kk", "ka", "hy", "bs", "mk", "sq", "cy", "ga", "eu", "gl", "fil", "ta", "mn", "lo",
    "so", "fy", "gd", "lb", "ky", "kn", "mt", "eo", "haw", "ig", "la", "tt", "yi", "yo", "zu",
    "ba", "br", "cv", "fo", "fur", "li", "lmo", "oc", "sah", "se", "szl", "vec",
};

constexpr std::array<std::string_view, language_count> names = {
    "English", "Français", "Русский", "Deutsch", "简体中文", "Español", "Українська", "Polski",
    "Português (Brasil)", "日本語", "Türkçe", "한국어", "Hrvatski", "العربية", "हिन्दी",
    "Bahasa Indonesia", "Português (Portugal)", "עברית", "Magyar", "Română", "Dansk", "Suomi", "Norsk",
    "Български", "Slovenčina", "Lietuvių", "Italiano", "Nederlands", "Tiếng Việt", "ไทย", "اردو",
    "Čeština", "Svenska", "Ελληνικά", "فارسی", "Català", "Eesti", "Latviešu", "Slovenščina", "Српски",
    "Íslenska", "Afrikaans", "Bahasa Melayu", "Беларуская", "Azərbaycanca", "Oʻzbekcha", "Қазақша",
    "ქართული", "Հայերեն", "Bosanski", "Македонски", "Shqip", "Cymraeg", "Gaeilge", "Euskara", "Galego",
    "Filipino", "தமிழ்", "Монгол", "ລາວ", "Soomaali", "Frysk", "Gàidhlig", "Lëtzebuergesch", "Кыргызча",
    "ಕನ್ನಡ", "Malti", "Esperanto", "ʻŌlelo Hawaiʻi", "Igbo", "Latina", "Татарча", "ייִדיש", "Yorùbá",
    "isiZulu", "Башҡортса", "Brezhoneg", "Чӑвашла", "Føroyskt", "Furlan", "Limburgs", "Lombard",
    "Occitan", "Саха тыла", "Davvisámegiella", "Ślōnskŏ", "Vèneto",
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string_view language_code(std::uint8_t index) { return codes[index < language_count ? index : 0]; }

std::string_view language_name(std::uint8_t index) { return names[index < language_count ? index : 0]; }

std::optional<std::uint8_t> language_for_locale(std::string_view tag) {
  while (!tag.empty() && is_space(tag.front())) tag.remove_prefix(1);
  while (!tag.empty() && is_space(tag.back())) tag.remove_suffix(1);
  std::string t;
  for (char c : tag) {
    if (c == '@' || c == '.') break;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    t.push_back(c == '_' ? '-' : c);
  }
  if (t == "pt-br") return std::uint8_t{8};
  std::string base = t.substr(0, t.find('-'));
  if (base == "nb" || base == "nn") base = "no";
  for (std::uint8_t i = 0; i < language_count; ++i)
    if (codes[i] == base) return i;
  return std::nullopt;
}

std::uint8_t system_language() {
  for (const auto& tag : platform::preferred_ui_languages())
    if (auto index = language_for_locale(tag)) return *index;
  return 0;
}

}  // namespace corvane::i18n
