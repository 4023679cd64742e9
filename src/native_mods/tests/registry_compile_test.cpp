#include "native_mods/registry_compile.hpp"

#include <gtest/gtest.h>

namespace corvane::registry_compile {
namespace {

CargoPackage package(std::string name, std::string manifest) {
  return {std::move(name), "0.1.0", name + " 0.1.0", std::move(manifest)};
}

TEST(StagedModPackage, EachStagedModGetsTheFirstPackageOfItsManifestInStagedOrder) {
  const std::vector<CargoPackage> packages = {
      package("serde", "/home/u/.cargo/registry/serde/Cargo.toml"),
      package("beta", "/b/staged//beta/Cargo.toml"),  // the same place written with a doubled separator
      package("alpha", "/b/staged/alpha/Cargo.toml"),
      package("alpha-again", "/b/staged/alpha/Cargo.toml"),
  };
  auto found = staged_mod_package({"/b/staged/alpha", "/b/staged/beta"}, packages);
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].name, "alpha");
  EXPECT_EQ((*found)[1].name, "beta");
}

TEST(StagedModPackage, AModWithoutItsPackageStopsTheWalk) {
  struct Case {
    const char* name;
    std::vector<CargoPackage> packages;
  };
  const Case cases[] = {
      {"no packages at all", {}},
      {"manifest elsewhere",
       {package("alpha", "/b/staged/alpha/Cargo.toml"), package("beta", "/b/other/beta/Cargo.toml")}},
      {"a folder prefix is not the manifest",
       {package("beta", "/b/staged/beta"), package("alpha", "/b/staged/alpha/Cargo.toml")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = staged_mod_package({"/b/staged/alpha", "/b/staged/beta"}, c.packages);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "Cargo metadata: missing staged mod");
  }
  EXPECT_TRUE(staged_mod_package({}, {})) << "nothing staged needs no package";
}

}  // namespace
}  // namespace corvane::registry_compile
