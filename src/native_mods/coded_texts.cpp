#include "native_mods/coded_texts.hpp"

#include <fmt/format.h>

#include "i18n/i18n.hpp"

namespace corvane::native_mods {

std::string refusal_code_text(const NativePrepareError& error) {
  if (const auto* tools = std::get_if<ModToolsFailure>(&error)) return tools->text;
  if (const auto* script = std::get_if<BuildScript>(&error))
    return i18n::format("E_NATIVE_BUILD_SCRIPT: {mod} has a build script; remove it and ship generated source in the mod",
                        {{"mod", script->mod}});
  return i18n::format("E_NATIVE_FEATURES: {mod} requests Cargo features; use the pinned SDK feature set",
                      {{"mod", std::get<Features>(error).mod}});
}

std::string internals_error_text(const InternalsError& error) {
  using Kind = InternalsError::Kind;
  switch (error.kind) {
    case Kind::Missing:
      return i18n::format(
          "E_INTERNAL_MISSING: {mod} uses {path}, which this game doesn't have; run cargo corvane-mod internals sync "
          "to discover this pin's used internals.",
          {{"mod", error.mod}, {"path", error.path}});
    case Kind::Changed:
      return i18n::format(
          "E_INTERNAL_CHANGED: {mod} uses {path}, whose signature is now {signature}; run cargo corvane-mod update to "
          "see what changed.",
          {{"mod", error.mod}, {"path", error.path}, {"signature", error.signature}});
    case Kind::Gated:
      return i18n::format(
          "E_INTERNAL_GATED: {mod} uses {path}, which exists only under a cfg; target-specific internals aren't "
          "supported.",
          {{"mod", error.mod}, {"path", error.path}});
    case Kind::Ambiguous:
      return i18n::format("E_INTERNAL_AMBIGUOUS: {mod} uses {path}, which has multiple kinds; choose a kind from: {kinds}.",
                          {{"mod", error.mod}, {"path", error.path}, {"kinds", fmt::format("{}", fmt::join(error.kinds, ", "))}});
    case Kind::Path:
      return i18n::format(
          "E_INTERNAL_PATH: {path} cannot be re-exported as a declared internal; declare its types or free functions "
          "instead.",
          {{"path", error.path}});
  }
  return {};
}

}  // namespace corvane::native_mods
