#include "native_manifest/native_manifest.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::native_manifest {
namespace {

toml::table patch_table() {
  auto parsed = toml::parse(R"([crates-io]
serde = { path = "vendor/serde" }
)");
  return std::move(parsed).table();
}

TEST(PatchEntries, ReplacesThePatchTableWhole) {
  test::TempDir dir;
  const auto manifest = dir.path() / "Cargo.toml";
  test::write_file(manifest, R"(# the package
[package]
version = "0.1.0"
name = "mod"

[patch.crates-io]
old = { path = "old" }
[patch."https://example.invalid/repo"]
other = { path = "other" }
)");
  ASSERT_TRUE(set_patch_table(dir.path(), patch_table()));
  auto text = test::read_file(manifest);
  EXPECT_EQ(text.find("#"), std::string::npos);
  EXPECT_EQ(text.find("old"), std::string::npos);
  EXPECT_EQ(text.find("example.invalid"), std::string::npos);
  EXPECT_LT(text.find("name"), text.find("version"));
  auto back = toml::parse(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.table()["patch"]["crates-io"]["serde"]["path"].value_or(std::string()), "vendor/serde");
  EXPECT_EQ(back.table()["package"]["name"].value_or(std::string()), "mod");
  // The same table again gives the same file.
  ASSERT_TRUE(set_patch_table(dir.path(), patch_table()));
  EXPECT_EQ(test::read_file(manifest), text);
  // An empty table empties the entry.
  ASSERT_TRUE(set_patch_table(dir.path(), toml::table{}));
  auto emptied = toml::parse(test::read_file(manifest));
  ASSERT_TRUE(emptied);
  EXPECT_TRUE(emptied.table()["patch"].as_table()->empty());
}

TEST(PatchEntries, ReadAndParseFailures) {
  test::TempDir dir;
  auto missing = set_patch_table(dir.path(), patch_table());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Cargo.toml"));
  test::write_file(dir.path() / "Cargo.toml", "[package\nname = 1\n");
  auto broken = set_patch_table(dir.path(), patch_table());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Cargo.toml: ")) << broken.error();
  EXPECT_EQ(test::read_file(dir.path() / "Cargo.toml"), "[package\nname = 1\n");
}

}  // namespace
}  // namespace corvane::native_manifest
