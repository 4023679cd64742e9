// The instance records and lines the instance commands print, and the window size reader.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_json.hpp"
#include "cli/instance_commands.hpp"
#include "cli/instance_output.hpp"

namespace corvane::cli {
namespace {

using cli_json::Value;

cli_json::Instance plain(std::string id, std::string name) {
  cli_json::Instance i;
  i.id = std::move(id);
  i.name = std::move(name);
  i.home = "/games/" + i.id;
  return i;
}

std::vector<std::string> keys(const Value& object) {
  std::vector<std::string> out;
  for (const auto& item : object.items()) out.push_back(item.key());
  return out;
}

TEST(InstanceJson, MembersAndValueForms) {
  auto java = plain("survival", "Survival");
  java.kind = cli_json::InstanceKind::Own;
  java.icon = cli_json::InstanceIcon{"colour", "#3fa7d6"};
  java.group = "Modded";
  java.java = Value::parse(R"({"minecraft":"1.21.4","loader":{"kind":"fabric","version":"0.16.10"}})");
  java.played_secs = 90;
  java.last_played_ms = 1'700'000'000'000;
  auto object = cli_json::instance_json(java, true);
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(keys(*object),
            (std::vector<std::string>{"id", "name", "kind", "home", "icon", "group", "selected", "version",
                                      "version_label", "java", "played_secs", "last_played_ms"}));
  EXPECT_EQ(object->dump(),
            R"({"id":"survival","name":"Survival","kind":"own","home":"/games/survival","icon":{"colour":"#3fa7d6"},)"
            R"("group":"Modded","selected":true,"version":null,"version_label":null,)"
            R"("java":{"minecraft":"1.21.4","loader":{"kind":"fabric","version":"0.16.10"}},)"
            R"("played_secs":90,"last_played_ms":1700000000000})");

  // Never played, no icon, no Java: nulls; a pinned build without a label has a null label.
  auto corvane = plain("corvane", "Corvane");
  corvane.kind = cli_json::InstanceKind::Default;
  corvane.version = "v0.9.1";
  auto bare = cli_json::instance_json(corvane, false);
  ASSERT_TRUE(bare);
  EXPECT_EQ((*bare)["kind"], "default");
  EXPECT_EQ((*bare)["icon"], nullptr);
  EXPECT_EQ((*bare)["version"], "v0.9.1");
  EXPECT_EQ((*bare)["version_label"], nullptr);
  EXPECT_EQ((*bare)["java"], nullptr);
  EXPECT_EQ((*bare)["last_played_ms"], nullptr);
  EXPECT_EQ((*bare)["selected"], false);

  auto broken = plain("x", "X");
  broken.home = std::string("/games/\xff");
  auto refused = cli_json::instance_json(broken, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "path contains invalid UTF-8 characters");
}

TEST(InstanceJson, ListEntriesNameTheKindAndMarkEverySelectedId) {
  std::vector<cli_json::Instance> list{plain("corvane", "Corvane"), plain("a", "A"), plain("port:p", "P"),
                                       plain("pack:q", "Q"), plain("a", "A again")};
  list[0].kind = cli_json::InstanceKind::Default;
  list[2].kind = cli_json::InstanceKind::Port;
  list[3].kind = cli_json::InstanceKind::Pack;
  auto array = cli_json::instances_json(list, "a");
  ASSERT_TRUE(array);
  ASSERT_EQ(array->size(), 5u);
  std::vector<std::string> kinds;
  std::vector<bool> selected;
  for (const auto& entry : *array) {
    kinds.push_back(entry["kind"]);
    selected.push_back(entry["selected"]);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"Default", "Own", "Port", "Pack", "Own"}));
  EXPECT_EQ(selected, (std::vector<bool>{false, true, false, false, true}));
  auto empty = cli_json::instances_json({}, "corvane");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->dump(), "[]");
  list[4].home = std::string("/\xfe");
  EXPECT_FALSE(cli_json::instances_json(list, "a"));
}

TEST(InstanceLine, Parts) {
  struct Case {
    const char* what;
    InstanceShown instance;
    bool selected;
    std::string line;
  };
  InstanceShown bare{plain("a", "Alpha")};
  InstanceShown java = bare;
  java.minecraft = "1.21.4";
  InstanceShown fabric = java;
  fabric.loader = std::pair<std::string, std::string>{"Fabric", "0.16.10"};
  fabric.record.group = "Mods";
  InstanceShown pinned = bare;
  pinned.record.version = "developer-abc";
  pinned.record.version_label = "Local unsigned developer build";
  InstanceShown tag = bare;
  tag.record.version = "v1.0.0";
  tag.played = "1 min";
  for (const Case& c : std::vector<Case>{
           {"bare, selected", bare, true, "* Alpha (a)\n    /games/a\n"},
           {"bare", bare, false, "  Alpha (a)\n    /games/a\n"},
           {"java", java, false, "  Alpha (a)  Minecraft 1.21.4 (Java Edition)\n    /games/a\n"},
           {"fabric in a group", fabric, false,
            "  Alpha (a)  Minecraft 1.21.4 (Java Edition) with Fabric 0.16.10  [Mods]\n    /games/a\n"},
           {"labelled build", pinned, false, "  Alpha (a)  Local unsigned developer build\n    /games/a\n"},
           {"tag, played", tag, true, "* Alpha (a)  v1.0.0  1 min played\n    /games/a\n"},
       })
    EXPECT_EQ(instance_line(c.instance, c.selected), c.line) << c.what;
}

TEST(WindowSize, Reading) {
  using Size = std::array<std::uint32_t, 2>;
  const auto read = [](const char* text) -> std::optional<Size> {
    auto size = parse_window_size(text);
    EXPECT_TRUE(size) << text;
    return size.value_or(Size{0, 0});
  };
  for (const char* text : {"1280x720", "1280X720", "1280 \xC3\x97 720", "+1280x+720", "  1280x720\t"})
    EXPECT_EQ(read(text), Size({1280, 720})) << text;
  EXPECT_EQ(read("DEFAULT"), std::nullopt);
  EXPECT_EQ(read(" default "), std::nullopt);
  EXPECT_EQ(read("1x16384"), Size({1, 16384}));
  for (const char* text : {"0x720", "16385x720", "1280x", "-1x5", "1280*720", "x", "+x+", "1280x720x1", "1280 720",
                           "99999999999999999999x1", ""}) {
    auto refused = parse_window_size(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(), std::string(text) + " isn't a window size: 1280x720, or default.");
  }
}

}  // namespace
}  // namespace corvane::cli
