#include "mod_package/registry.hpp"

namespace corvane::registry {

std::string_view kind_name(const PackageKind& kind) {
  if (const auto* other = std::get_if<std::string>(&kind)) return *other;
  switch (std::get<KnownKind>(kind)) {
    case KnownKind::mod: return "mod";
    case KnownKind::native_mod: return "native-mod";
    case KnownKind::modpack: return "modpack";
    case KnownKind::resourcepack: return "resourcepack";
    case KnownKind::shader: return "shader";
    case KnownKind::shaderpack: return "shaderpack";
    case KnownKind::datapack: return "datapack";
  }
  return "mod";
}

}  // namespace corvane::registry
