#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"
#include "instances/before_play.hpp"
#include "instances/instance_icons.hpp"

namespace corvane::instances {
namespace {

using Variant = Icon::Variant;

TEST(IconText, NamesAndColours) {
  struct Case {
    std::string text;
    std::optional<Icon> icon;  // none: refused
  };
  for (const Case& c : std::vector<Case>{
           {"  grass_block \t", Icon{Variant::texture, "grass_block"}},
           {"stone2", Icon{Variant::texture, "stone2"}},
           {"#3FA7D6", Icon{Variant::colour, "#3fa7d6"}},
           {" #00ff00 ", Icon{Variant::colour, "#00ff00"}},
           {"#3fa7d", std::nullopt},
           {"#3fa7d60", std::nullopt},
           {"#3fa7dg", std::nullopt},
           {"Grass_Block", std::nullopt},
           {"minecraft:stone", std::nullopt},
           {"../stone", std::nullopt},
           {"   ", std::nullopt},
       }) {
    auto parsed = instance_icons::parse_icon_text(c.text);
    if (c.icon) {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
      EXPECT_EQ(*parsed, *c.icon) << c.text;
    } else {
      ASSERT_FALSE(parsed) << c.text;
    }
  }
  EXPECT_EQ(instance_icons::parse_icon_text(" minecraft:stone ").error(),
            "minecraft:stone: give a block or item name (grass_block) or a colour (#3fa7d6)");
}

TEST(IconText, TextureFilePrefersTheBlockPicture) {
  test::TempDir dir;
  auto textures = dir.path() / "assets" / "minecraft" / "textures";
  test::write_file(textures / "block" / "stone.png", "b");
  test::write_file(textures / "item" / "stone.png", "i");
  test::write_file(textures / "item" / "stick.png", "i");
  test::write_file(dir.path() / "secret.png", "s");
  auto file = [&](Variant variant, std::string text) {
    return instance_icons::texture_file(Icon{variant, std::move(text)}, dir.path());
  };
  EXPECT_EQ(file(Variant::texture, "stone"), textures / "block" / "stone.png");
  EXPECT_EQ(file(Variant::texture, "stick"), textures / "item" / "stick.png");
  EXPECT_EQ(file(Variant::texture, "dirt"), std::nullopt);
  EXPECT_EQ(file(Variant::colour, "stone"), std::nullopt);
  // A texture name edited into instances.json never leaves the texture folders.
  EXPECT_EQ(file(Variant::texture, "../../../../secret"), std::nullopt);
}

TEST(ParseMemory, Table) {
  using K = MemoryAnswer::Kind;
  struct Case {
    std::string text;
    MemoryAnswer answer;
  };
  for (const Case& c : std::vector<Case>{
           {"4g", {K::amount, 4096}},
           {" 4 G ", {K::amount, 4096}},
           {"4gb", {K::amount, 4096}},
           {"4096", {K::amount, 4096}},
           {"+512", {K::amount, 512}},
           {"512m", {K::amount, 512}},
           {"512MB", {K::amount, 512}},
           {"4294967295", {K::amount, 4294967295u}},
           {"", {K::none, 0}},
           {"  ", {K::none, 0}},
           {"OFF", {K::none, 0}},
           {"1.5g", {K::invalid, 0}},
           {"-4g", {K::invalid, 0}},
           {"g", {K::invalid, 0}},
           {"+", {K::invalid, 0}},
           {"4x", {K::invalid, 0}},
           {"4194304g", {K::invalid, 0}},
           {"4294967296", {K::invalid, 0}},
           {"99999999999999999999999", {K::invalid, 0}},
       }) {
    EXPECT_EQ(parse_memory(c.text), c.answer) << '"' << c.text << '"';
  }
}

TEST(ListHasWord, WholeItemsOnly) {
  EXPECT_TRUE(list_has_word("gamemode, mangohud", "mangohud"));
  EXPECT_TRUE(list_has_word(" gamemode ", "gamemode"));
  EXPECT_FALSE(list_has_word("gamemoded", "gamemode"));
  EXPECT_FALSE(list_has_word("", "gamemode"));
}

}  // namespace
}  // namespace corvane::instances
