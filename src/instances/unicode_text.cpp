#include "instances/unicode_text.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "corvane/base/text.hpp"

namespace corvane::instances::unicode_text {

namespace {

// glibc's C.UTF-8 carries the full Unicode case tables whatever the process's locale is.
locale_t utf8_locale() {
  static locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::string_view trim(std::string_view text) { return text::trim_white_space(text); }

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const locale_t locale = utf8_locale();
  while (!text.empty()) {
    auto step = text::decode_utf8(text);
    if (!step.valid) {
      out.append(text.substr(0, step.length));
    } else if (step.code_point < 0x80) {
      char c = static_cast<char>(step.code_point);
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    } else {
      auto lowered = locale ? static_cast<char32_t>(::towlower_l(static_cast<wint_t>(step.code_point), locale))
                            : step.code_point;
      text::append_utf8(out, lowered);
    }
    text.remove_prefix(step.length);
  }
  return out;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text::ascii_lower(a) == text::ascii_lower(b);
}

}  // namespace corvane::instances::unicode_text
