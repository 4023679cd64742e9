// The QAccessible bridge, walked as a screen reader would, without an accessibility bus.
#include <corvane/ui/testing/harness.hpp>

#include "accessibility.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using ::testing::ElementsAre;

TEST(Accessibility, AWalkThroughQAccessibleFindsTheButtonAndThePasswordField) {
  testing::Harness h{300, 200};
  FocusHandle password;
  h.window().focus(password);
  h.draw([&](Window&) {
    return div()
        .size_full()
        .flex_col()
        .child(div().id("sign-in").on_click([](const ClickEvent&, Window&) {}).child("Sign in"))
        .child(div()
                   .id("password")
                   .track_focus(password)
                   .accessible_name("Password")
                   .editable("s3cret", 6, std::nullopt, true))
        .child(div().role(Role::switch_button).accessible_name("Remember me").checked(true));
  });
  auto walk = qt::walk_accessible_tree(semantic_tree(h.window(), "Corvane Launcher"), "Corvane Launcher");
  ASSERT_EQ(walk.size(), 4u);
  EXPECT_EQ(walk[0].role, "Window");
  EXPECT_EQ(walk[0].name, "Corvane Launcher");

  EXPECT_EQ(walk[1].depth, 1);
  EXPECT_EQ(walk[1].role, "Button");
  EXPECT_EQ(walk[1].name, "Sign in");

  EXPECT_EQ(walk[2].role, "EditableText");
  EXPECT_EQ(walk[2].name, "Password");
  EXPECT_THAT(walk[2].states, ElementsAre("focused", "password", "editable"));
  EXPECT_EQ(walk[2].value, "\u2022\u2022\u2022\u2022\u2022\u2022");  // never the secret itself
  EXPECT_EQ(walk[2].cursor, 6);

  EXPECT_EQ(walk[3].role, "CheckBox");
  EXPECT_THAT(walk[3].states, ElementsAre("checked"));
}

TEST(Accessibility, CaretAndSelectionCountCharactersNotBytes) {
  testing::Harness h{300, 200};
  h.draw([&](Window&) {
    // "é" is two bytes: byte 3 is after "hé", the second character.
    return div().size_full().child(
        div().id("name").accessible_name("Name").editable("héllo", 3, std::pair<std::size_t, std::size_t>{0, 3}));
  });
  auto walk = qt::walk_accessible_tree(semantic_tree(h.window(), "Corvane Launcher"), "Corvane Launcher");
  ASSERT_EQ(walk.size(), 2u);
  EXPECT_EQ(walk[1].value, "héllo");
  EXPECT_EQ(walk[1].cursor, 2);
}

}  // namespace
}  // namespace corvane::ui
