#pragma once

// The kinds of package the mod registry lists, as their names are shown.

#include <string>
#include <string_view>
#include <variant>

namespace corvane::registry {

enum class KnownKind { mod, native_mod, modpack, resourcepack, shader, shaderpack, datapack };
// A kind this launcher does not know keeps the registry's own word.
using PackageKind = std::variant<KnownKind, std::string>;

// "mod", "native-mod", ...; an unknown kind's own word, as it is.
std::string_view kind_name(const PackageKind& kind);

}  // namespace corvane::registry
