#include "native_mods/build_advice.hpp"

#include "i18n/i18n.hpp"

namespace corvane::native_mods {

std::string refusal_text(const NativePrepareError& error) {
  std::string sentence;
  if (const auto* script = std::get_if<BuildScript>(&error))
    sentence = i18n::format("{mod} can't be built here: it brings build steps of its own, which Corvane doesn't run.",
                            {{"mod", script->mod}});
  else if (const auto* features = std::get_if<Features>(&error))
    sentence = i18n::format("{mod} can't be built here: it asks for build options Corvane's game doesn't offer.",
                            {{"mod", features->mod}});
  else
    return refusal_code_text(error);
  sentence += ' ';
  sentence += i18n::translate(
      "The problem is in the mod, not in your game. Switch it off to play, or send the log to its author.");
  return sentence;
}

std::string with_internals_hint(std::string_view failure) {
  std::string out(failure);
  if (failure.find("internals") == std::string_view::npos) return out;
  for (std::string_view code : {"E0432", "E0433", "E0603"}) {
    if (failure.find(code) == std::string_view::npos) continue;
    out += '\n';
    out += i18n::translate(
        "Game internals must be declared: run cargo corvane-mod internals sync in the mod's folder, then build again.");
    break;
  }
  return out;
}

}  // namespace corvane::native_mods
