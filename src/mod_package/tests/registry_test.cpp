#include "mod_package/registry.hpp"

#include <gtest/gtest.h>

namespace corvane::registry {
namespace {

TEST(RegistryKindName, KnownKindsAndUnknownWordsAsTheyAre) {
  const std::pair<PackageKind, std::string_view> cases[] = {
      {KnownKind::mod, "mod"},           {KnownKind::native_mod, "native-mod"},
      {KnownKind::modpack, "modpack"},   {KnownKind::resourcepack, "resourcepack"},
      {KnownKind::shader, "shader"},     {KnownKind::shaderpack, "shaderpack"},
      {KnownKind::datapack, "datapack"}, {std::string("World-Gen Pack"), "World-Gen Pack"},
  };
  for (const auto& [kind, name] : cases) EXPECT_EQ(kind_name(kind), name);
}

}  // namespace
}  // namespace corvane::registry
