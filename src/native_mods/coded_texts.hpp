#pragma once

// The developer-facing errors of native-mod builds whose texts begin with a stable code:
// refusals of a mod the launcher will not build, and errors of the declared-internals check.

#include <string>
#include <variant>
#include <vector>

namespace corvane::native_mods {

// A failure of fetching a build's mod tools, already worded by the mod-tools code.
struct ModToolsFailure {
  std::string text;
};
// The mod has a build script.
struct BuildScript {
  std::string mod;
};
// The mod asks for build features.
struct Features {
  std::string mod;
};
using NativePrepareError = std::variant<ModToolsFailure, BuildScript, Features>;

struct InternalsError {
  enum class Kind { Missing, Changed, Gated, Ambiguous, Path };
  Kind kind = Kind::Missing;
  std::string mod;                 // not used by Path
  std::string path;                // the item path
  std::string signature;           // Changed: the item's signature now
  std::vector<std::string> kinds;  // Ambiguous: the kinds the path could name
};

// A mod-tools failure shows exactly its own text; the refusals their coded texts.
std::string refusal_code_text(const NativePrepareError& error);
std::string internals_error_text(const InternalsError& error);

}  // namespace corvane::native_mods
