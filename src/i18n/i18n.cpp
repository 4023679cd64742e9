#include "i18n/i18n.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "i18n/languages.hpp"
#include "corvane/base/test_hooks.hpp"
#include "i18n/catalogues.hpp"

namespace corvane::i18n {
namespace {

using Tables = std::vector<LanguageTable>;

Tables build_tables(auto&& catalogue_of) {
  Tables tables;
  tables.reserve(language_count);
  for (std::uint8_t i = 0; i < language_count; ++i) tables.push_back(read_catalogue(catalogue_of(i)));
  return tables;
}

// Built at the first lookup, read-only afterwards, never freed.
std::atomic<const Tables*> replaced_tables{nullptr};

const Tables& tables() {
  if constexpr (test_hooks::enabled) {
    if (const Tables* replaced = replaced_tables.load(std::memory_order_acquire)) return *replaced;
  }
  static const Tables* built = new Tables(build_tables([](std::uint8_t i) { return stored_catalogue(i); }));
  return *built;
}

std::atomic<std::uint8_t> current{0};

}  // namespace

LanguageTable read_catalogue(std::string_view text) {
  // The JSON reader allows only whitespace after the value and refuses trailing commas.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return {};
  LanguageTable table;
  table.reserve(json.size());
  for (auto& [english, translated] : json.items()) {
    if (!translated.is_string()) return {};
    table.insert_or_assign(english, translated.get<std::string>());
  }
  return table;
}

std::string_view lookup(Language language, std::string_view text) {
  auto index = static_cast<std::uint8_t>(language);
  const Tables& all = tables();
  if (index >= all.size()) index = 0;
  const LanguageTable& table = all[index];
  if (table.empty()) return text;
  auto it = table.find(text);
  return it == table.end() ? text : std::string_view(it->second);
}

std::string_view translate(std::string_view text) { return lookup(current_language(), text); }

std::string format(std::string_view text, std::span<const FormatArgument> arguments) {
  std::string_view s = translate(text);
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '{') {
      const FormatArgument* hit = nullptr;
      for (const auto& argument : arguments) {
        std::string_view rest = s.substr(i + 1);
        if (rest.starts_with(argument.name) && rest.substr(argument.name.size()).starts_with('}')) {
          hit = &argument;
          break;
        }
      }
      if (hit) {
        out += hit->value;
        i += hit->name.size() + 2;
        continue;
      }
    }
    out.push_back(s[i]);
    ++i;
  }
  return out;
}

std::string format(std::string_view text, std::initializer_list<FormatArgument> arguments) {
  return format(text, std::span<const FormatArgument>(arguments.begin(), arguments.size()));
}

void set_language(Language language) {
  auto index = static_cast<std::uint8_t>(language);
  current.store(index < language_count ? index : 0, std::memory_order_relaxed);
}

Language current_language() { return static_cast<Language>(current.load(std::memory_order_relaxed)); }

std::optional<Language> language_from_code(std::string_view code) {
  for (std::uint8_t i = 0; i < language_count; ++i)
    if (language_code(i) == code) return static_cast<Language>(i);
  return std::nullopt;
}

std::string_view code_of(Language language) { return language_code(static_cast<std::uint8_t>(language)); }

void replace_catalogues_for_tests(std::span<const std::string> catalogues) {
  if constexpr (!test_hooks::enabled) return;
  // Earlier tables stay alive: texts handed out from them may still be in use.
  static std::mutex mutex;
  static std::vector<std::unique_ptr<Tables>> kept;
  std::lock_guard lock(mutex);
  auto fresh = std::make_unique<Tables>(build_tables([&](std::uint8_t i) -> std::string_view {
    return i < catalogues.size() ? std::string_view(catalogues[i]) : std::string_view();
  }));
  replaced_tables.store(fresh.get(), std::memory_order_release);
  kept.push_back(std::move(fresh));
}

}  // namespace corvane::i18n

namespace corvane::json {

std::expected<Language, std::string> Codec<Language>::decode(const Json& j) {
  if (!j.is_string()) return std::unexpected(fmt::format("invalid type: {}, expected a language code", detail::type_name(j)));
  if (auto language = i18n::language_from_code(j.get_ref<const std::string&>())) return *language;
  return std::unexpected(fmt::format("unknown language code \"{}\"", j.get_ref<const std::string&>()));
}

OrderedJson Codec<Language>::encode(const Language& language) { return std::string(i18n::code_of(language)); }

}  // namespace corvane::json
