// The multiplayer list in servers.dat: reading, finding, adding, removing and saving.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "corvane/test/temp_home.hpp"
#include "multiplayer/server_list.hpp"

namespace corvane::server_list {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

nbt::Compound entry(std::string_view name, std::string_view ip, std::optional<std::int8_t> hidden = std::nullopt) {
  nbt::Compound c;
  c.insert_or_assign(u"name", nbt::to_units(name));
  c.insert_or_assign(u"ip", nbt::to_units(ip));
  if (hidden) c.insert_or_assign(u"hidden", nbt::NbtValue(*hidden));
  return c;
}

void write_list(const fs::path& game, const std::vector<nbt::Compound>& entries) {
  nbt::List servers;
  for (const auto& e : entries) servers.push_back(e);
  nbt::Compound root;
  root.insert_or_assign(u"servers", std::move(servers));
  root.insert_or_assign(u"extra", nbt::NbtValue(std::int32_t(7)));
  auto bytes = nbt::write_root({nbt::Units(), root}, nbt::standard_limits);
  ASSERT_TRUE(bytes);
  write_file(game / "servers.dat", *bytes);
}

std::vector<std::string> names(const ServerList& list) {
  std::vector<std::string> out;
  for (const auto& e : list.entries) out.push_back(e.name + "|" + e.address);
  return out;
}

TEST(ServerList, MissingOrDamagedFileIsEmpty) {
  test::TempDir game;
  EXPECT_TRUE(load_or_empty(game.path()).entries.empty());
  write_file(game.path() / "servers.dat", "\x0a\x00");
  EXPECT_TRUE(load_or_empty(game.path()).entries.empty());
}

TEST(ServerList, FindByPositionNameThenAddress) {
  ServerList list;
  for (auto [n, a] : std::vector<std::pair<std::string, std::string>>{{"Alpha", "b.example"}, {"b.example", "c"}})
    list.entries.push_back({n, a, false, false, {}});
  EXPECT_EQ(find_entry(list, " 2 "), 2u);
  EXPECT_EQ(find_entry(list, "ALPHA"), 1u);
  EXPECT_EQ(find_entry(list, "B.EXAMPLE"), 2u);  // a name matches before an address
  EXPECT_EQ(find_entry(list, "C"), 2u);
  EXPECT_EQ(find_entry(list, " nope ").error(), "No server nope in the list");
  EXPECT_EQ(remove_entry(list, 3).error(), "There is no server 3.");
  EXPECT_EQ(remove_entry(list, 0).error(), "There is no server 0.");
}

TEST(ServerList, AddGoesBeforeHiddenEntriesAndKeepsTheirTags) {
  test::TempDir game;
  auto kept = entry("Old", "old.example", std::int8_t(0));
  kept.insert_or_assign(u"icon", nbt::to_units("iVBORw0KGgo="));
  kept.insert_or_assign(u"acceptTextures", nbt::NbtValue(std::int8_t(1)));
  write_list(game.path(), {kept, entry("Hidden", "h.example", std::int8_t(1))});
  auto list = load_or_empty(game.path());
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_TRUE(list.entries[0].icon);
  EXPECT_FALSE(list.entries[1].icon);
  EXPECT_EQ(add_entry(list, std::nullopt, "  ").error(), "A server needs an address.");
  ASSERT_TRUE(add_entry(list, std::string("  "), " new.example:25565 "));
  EXPECT_THAT(names(list),
              ::testing::ElementsAre("Old|old.example", "Minecraft Server|new.example:25565", "Hidden|h.example"));
  const std::string before = read_file(game.path() / "servers.dat");
  ASSERT_TRUE(save(list, game.path()));
  EXPECT_EQ(read_file(game.path() / "servers.dat_old"), before);
  EXPECT_FALSE(fs::exists(game.path() / "servers.dat_new"));

  auto again = load_or_empty(game.path());
  EXPECT_EQ(names(again), names(list));
  EXPECT_EQ(again.entries[0].tags, kept);
  EXPECT_EQ(*again.root.value.get("extra"), nbt::NbtValue(std::int32_t(7)));
}

}  // namespace
}  // namespace corvane::server_list
