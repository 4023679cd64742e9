#include "instances/record.hpp"

namespace corvane::instances {

std::string_view to_string(Icon::Variant value) { return value == Icon::Variant::texture ? "texture" : "colour"; }
std::string_view to_string(Channel value) { return value == Channel::stable ? "stable" : "nightly"; }
std::string_view to_string(Profile) { return "optimized"; }
std::string_view to_string(LoaderKind value) {
  switch (value) {
    case LoaderKind::fabric: return "fabric";
    case LoaderKind::quilt: return "quilt";
    case LoaderKind::forge: return "forge";
    case LoaderKind::neoforge: return "neoforge";
  }
  return "fabric";
}

std::optional<LoaderKind> loader_kind_from(std::string_view text) {
  for (auto kind : {LoaderKind::fabric, LoaderKind::quilt, LoaderKind::forge, LoaderKind::neoforge})
    if (to_string(kind) == text) return kind;
  return std::nullopt;
}

}  // namespace corvane::instances
