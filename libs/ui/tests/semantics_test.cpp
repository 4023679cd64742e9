// The semantic tree: default roles, states, the private value of a masked field, the golden dump.
#include <corvane/ui/testing/harness.hpp>

#include "demo_view.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvane::ui {
namespace {

Element sample(const FocusHandle& name_field) {
  return div()
      .size_full()
      .flex_col()
      .child(div().id("save").on_click([](const ClickEvent&, Window&) {}).child("Save"))
      .child(div().child("No id: no button").on_click([](const ClickEvent&, Window&) {}))
      .child(div()
                 .id("name")
                 .track_focus(name_field)
                 .accessible_name("Instance name")
                 .editable("Survival", 3, std::pair<std::size_t, std::size_t>{0, 3}))
      .child(div().id("secret").accessible_name("Password").editable("hunter2é", 8, std::nullopt, true))
      .child(div()
                 .role(Role::list)
                 .accessible_name("Instances")
                 .child(div().role(Role::list_item).selected().child("Vanilla"))
                 .child(div().role(Role::list_item).child("Modded")))
      .child(div().role(Role::switch_button).accessible_name("Reduce motion").checked(false))
      .child(div().role(Role::radio).accessible_name("Dark").checked(true))
      .child(div().role(Role::tab).selected().child("Mods"))
      .child(div().role(Role::status).child("Installing"))
      .child(div()
                 .semantics({.role = Role::dialog, .name = "Settings", .modal = true})
                 .child(div().role(Role::button).disabled().accessible_name("Apply")))
      .child(div().hidden().role(Role::button).accessible_name("Hidden"));
}

TEST(Semantics, TheKitsRolesAndStatesShowInTheTree) {
  testing::Harness h{400, 600};
  FocusHandle name_field;
  h.window().focus(name_field);
  h.draw([&](Window&) { return sample(name_field); });
  EXPECT_EQ(h.semantic_dump(),
            "window \"Corvane Launcher\"\n"
            "  button \"Save\"\n"
            "  text \"No id: no button\"\n"
            "  editable-text \"Instance name\" value=\"Survival\" focused caret=3 selection=0..3\n"
            "  password \"Password\" value=\"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\" caret=8\n"
            "  list \"Instances\"\n"
            "    list-item \"Vanilla\" selected\n"
            "    list-item \"Modded\"\n"
            "  switch \"Reduce motion\" unchecked\n"
            "  radio \"Dark\" checked\n"
            "  tab \"Mods\" selected\n"
            "  status \"Installing\"\n"
            "    text \"Installing\"\n"
            "  dialog \"Settings\" modal\n"
            "    button \"Apply\" disabled\n");
}

TEST(Semantics, ATooltipShowsAsOne) {
  testing::Harness h{300, 200};
  h.draw([](Window&) {
    return div().size_full().child(
        div().id("info").w(px(50)).h(px(50)).tooltip([](Window&) { return text("Open the notes"); }));
  });
  h.move({10, 10});
  h.advance(tooltip_delay);
  EXPECT_EQ(h.semantic_dump(),
            "window \"Corvane Launcher\"\n"
            "  tooltip \"Open the notes\"\n"
            "    text \"Open the notes\"\n");
}

TEST(Semantics, TheDemoViewMatchesItsGolden) {
  testing::Harness h{900, 600};
  h.draw([](Window& w) { return qt::demo_view(w); });
  std::string dump = h.semantic_dump();
  std::filesystem::path golden = CORVANE_TEST_DATA_DIR "/goldens/demo_view.semantics.txt";
  const char* update = std::getenv("CORVANE_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") std::ofstream(golden, std::ios::binary) << dump;
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "no golden at " << golden << " (CORVANE_UPDATE_GOLDENS=1 makes it)";
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(dump, expected.str());
}

}  // namespace
}  // namespace corvane::ui
