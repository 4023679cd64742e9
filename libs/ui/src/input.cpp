#include <corvane/ui/input.hpp>

namespace corvane::ui {

std::expected<Keystroke, std::string> Keystroke::parse(std::string_view text) {
  Keystroke k;
  std::string_view rest = text;
  // The minus key itself: "-" or a stroke ending in "--".
  bool minus = rest == "-" || (rest.size() >= 2 && rest.ends_with("--"));
  if (minus) rest.remove_suffix(1);
  while (!rest.empty()) {
    auto dash = rest.find('-');
    std::string_view word = rest.substr(0, dash);
    if (dash == std::string_view::npos && !minus) {
      k.key = std::string(word);
      break;
    }
    if (word == "ctrl" || word == "control")
      k.modifiers.control = true;
    else if (word == "alt")
      k.modifiers.alt = true;
    else if (word == "shift")
      k.modifiers.shift = true;
    else if (word == "cmd" || word == "super" || word == "win" || word == "platform")
      k.modifiers.platform = true;
    else if (word == "fn")
      k.modifiers.function = true;
    else
      return std::unexpected("unknown modifier \"" + std::string(word) + "\" in \"" + std::string(text) + "\"");
    rest.remove_prefix(dash == std::string_view::npos ? rest.size() : dash + 1);
  }
  if (minus) k.key.assign(1, '-');
  if (k.key.empty()) return std::unexpected("no key in \"" + std::string(text) + "\"");
  return k;
}

Keystroke Keystroke::from_platform(std::string key, std::optional<std::string> text, Modifiers modifiers) {
  if (key == "backtab") {
    key = "tab";
    modifiers.shift = true;
  }
  bool types = text && !text->empty() && static_cast<unsigned char>((*text)[0]) >= 0x20 && (*text)[0] != 0x7f;
  if (modifiers.control && modifiers.alt && types) modifiers.alt_graph = true;
  if (text && !types) text.reset();
  return {modifiers, std::move(key), std::move(text)};
}

bool Keystroke::matches(const Keystroke& binding) const {
  if (key != binding.key) return false;
  Modifiers held = modifiers;
  if (held.alt_graph) held.control = held.alt = false;
  const Modifiers& want = binding.modifiers;
  return held.control == want.control && held.alt == want.alt && held.shift == want.shift &&
         held.platform == want.platform && held.function == want.function;
}

}  // namespace corvane::ui
