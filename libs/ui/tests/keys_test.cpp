// Keys, bindings and focus: stroke parsing, AltGr, the focused path, tab order, root focus.
#include <corvane/ui/testing/harness.hpp>

#include "window_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using ::testing::ElementsAre;

TEST(Keystroke, ParsesBindingsAndRefusesNonsense) {
  struct Case {
    const char* text;
    Modifiers modifiers;
    const char* key;
  };
  for (const Case& c :
       {Case{"ctrl-k", {.control = true}, "k"}, Case{"shift-tab", {.shift = true}, "tab"},
        Case{"ctrl-alt-delete", {.control = true, .alt = true}, "delete"}, Case{"cmd-q", {.platform = true}, "q"},
        Case{"escape", {}, "escape"}, Case{"-", {}, "-"}, Case{"ctrl--", {.control = true}, "-"}}) {
    SCOPED_TRACE(c.text);
    auto k = Keystroke::parse(c.text);
    ASSERT_TRUE(k.has_value()) << k.error();
    EXPECT_EQ(k->modifiers, c.modifiers);
    EXPECT_EQ(k->key, c.key);
  }
  for (const char* bad : {"", "ctrl-", "hyper-k"}) EXPECT_FALSE(Keystroke::parse(bad).has_value()) << bad;
}

TEST(Keystroke, PlatformKeysBecomeTheNamesBindingsUse) {
  // Shift+Tab arrives as a back-tab.
  Keystroke back = Keystroke::from_platform("backtab", std::nullopt, {.shift = true});
  EXPECT_EQ(back.key, "tab");
  EXPECT_TRUE(back.modifiers.shift);
  EXPECT_TRUE(back.matches(*Keystroke::parse("shift-tab")));
  EXPECT_FALSE(back.matches(*Keystroke::parse("tab")));

  // Control with Alt typing a character is AltGr: it types and triggers no Ctrl+Alt shortcut.
  Keystroke at = Keystroke::from_platform("q", "@", {.control = true, .alt = true});
  EXPECT_TRUE(at.modifiers.alt_graph);
  EXPECT_EQ(at.key_char, "@");
  EXPECT_FALSE(at.matches(*Keystroke::parse("ctrl-alt-q")));
  Keystroke plain = Keystroke::from_platform("q", std::nullopt, {.control = true, .alt = true});
  EXPECT_FALSE(plain.modifiers.alt_graph);
  EXPECT_TRUE(plain.matches(*Keystroke::parse("ctrl-alt-q")));

  // A control character is no text.
  EXPECT_FALSE(Keystroke::from_platform("k", "\x0b", {.control = true}).key_char.has_value());
}

TEST(Keystroke, QtKeysGetTheKitsNames) {
  testing::Harness h{10, 10};  // the application
  struct Case {
    const char* qt;
    const char* text;
    const char* stroke;  // as a binding writes it
    std::optional<std::string> key_char;
  };
  for (const Case& c :
       {Case{"Shift+Backtab", "", "shift-tab", std::nullopt}, Case{"Ctrl+K", "\x0b", "ctrl-k", std::nullopt},
        Case{"A", "a", "a", "a"}, Case{"Shift+A", "A", "shift-a", "A"}, Case{"PgDown", "", "pagedown", std::nullopt},
        Case{"F5", "", "f5", std::nullopt}, Case{"Esc", "\x1b", "escape", std::nullopt},
        Case{"Meta+Q", "", "cmd-q", std::nullopt}, Case{"Ctrl+-", "", "ctrl--", std::nullopt}}) {
    SCOPED_TRACE(c.qt);
    Keystroke k = qt::keystroke_from_qt_text(c.qt, c.text);
    EXPECT_TRUE(k.matches(*Keystroke::parse(c.stroke))) << k.key;
    EXPECT_EQ(k.key_char, c.key_char);
  }
  // AltGr as Windows and some layouts send it: Ctrl+Alt typing a character.
  Keystroke altgr = qt::keystroke_from_qt_text("Ctrl+Alt+Q", "@");
  EXPECT_TRUE(altgr.modifiers.alt_graph);
  EXPECT_FALSE(altgr.matches(*Keystroke::parse("ctrl-alt-q")));
}

// A root that moves focus with Tab the way the launcher's root does, over three tab stops, a
// focusable element that is no stop, and a stop with a later tab index placed first.
struct TabView {
  FocusHandle root_focus;
  FocusHandle a, b, c, not_a_stop, late;
  std::vector<std::string> log;
  bool stop_in_b = false;
  TabView() {
    a.tab_stop(true);
    b.tab_stop(true);
    c.tab_stop(true);
    late.tab_stop(true).tab_index(1);
  }
  Element field(std::string id, const FocusHandle& handle) {
    return div()
        .id(id)
        .w(px(40))
        .h(px(20))
        .flex_none()
        .track_focus(handle)
        .bg(rgb(0x111111))
        .focus([](StyleRefinement& s) { s.bg(rgb(0xEEEEEE)); })
        .on_key_down([this, id](const KeyDownEvent& e, Window& w) {
          log.push_back(id + " " + e.keystroke.key);
          if (stop_in_b && id == "b") w.stop_propagation();
        });
  }
  Element render() {
    return div()
        .id("root")
        .size_full()
        .flex_col()
        .track_focus(root_focus)
        .capture_key_down([this](const KeyDownEvent& e, Window&) { log.push_back("root capture " + e.keystroke.key); })
        .on_key_down([this](const KeyDownEvent& e, Window& w) {
          log.push_back("root " + e.keystroke.key);
          if (e.keystroke.key != "tab") return;
          e.keystroke.modifiers.shift ? w.focus_previous() : w.focus_next();
          w.stop_propagation();
        })
        .child(field("late", late))
        .child(field("a", a))
        .child(field("plain", not_a_stop))
        .child(field("b", b))
        .child(field("c", c));
  }
};

std::optional<std::string> focused_name(testing::Harness& h) {
  auto id = h.window().focused_element();
  return id ? std::optional(id->name) : std::nullopt;
}

TEST(Focus, TabAndShiftTabWalkTheStopsInOrder) {
  testing::Harness h{200, 200};
  TabView v;
  h.window().set_root_focus(v.root_focus);
  h.draw([&](Window&) { return v.render(); });
  EXPECT_EQ(focused_name(h), std::nullopt);

  std::vector<std::string> order;
  for (const char* stroke : {"tab", "tab", "tab", "tab", "tab", "shift-tab", "shift-tab"}) {
    h.key(stroke);
    order.push_back(focused_name(h).value_or("none"));
  }
  // Index 0 stops in tree order, then the index 1 stop, then round again.
  EXPECT_THAT(order, ElementsAre("a", "b", "c", "late", "a", "late", "c"));
  EXPECT_TRUE(h.window().is_focused(v.c));
  // The focus slot follows the handle.
  EXPECT_EQ(std::get<Hsla>(*h.find("c").style.background), rgb(0xEEEEEE));
  EXPECT_EQ(std::get<Hsla>(*h.find("b").style.background), rgb(0x111111));
}

TEST(Focus, TheRootFocusTakesKeysWhenNothingHoldsFocus) {
  testing::Harness h{200, 200};
  TabView v;
  h.window().set_root_focus(v.root_focus);
  h.draw([&](Window&) { return v.render(); });
  h.key("x");
  EXPECT_THAT(v.log, ElementsAre("root capture x", "root x"));
  EXPECT_TRUE(h.window().is_focused(v.root_focus));
  EXPECT_EQ(focused_name(h), "root");

  // Focus on an element that is no longer drawn goes back to the root.
  FocusHandle gone;
  h.window().focus(gone);
  h.key("y");
  EXPECT_TRUE(h.window().is_focused(v.root_focus));
}

TEST(Focus, KeysGoDownTheFocusedPathAndBackUp) {
  testing::Harness h{200, 200};
  TabView v;
  h.draw([&](Window&) { return v.render(); });
  h.window().focus(v.b);
  h.key("x");
  EXPECT_THAT(v.log, ElementsAre("root capture x", "b x", "root x"));

  v.log.clear();
  v.stop_in_b = true;
  h.key("y");
  EXPECT_THAT(v.log, ElementsAre("root capture y", "b y"));
}

TEST(Focus, APressFocusesTheFocusableElementUnderIt) {
  testing::Harness h{200, 200};
  TabView v;
  h.draw([&](Window&) { return v.render(); });
  Bounds b = h.find("plain").bounds;
  h.click({b.left() + 5, b.top() + 5});
  EXPECT_EQ(focused_name(h), "plain");
  h.window().blur();
  EXPECT_EQ(focused_name(h), std::nullopt);
}

TEST(Focus, TypedTextAndCommittedTextReachTheFocusedElement) {
  testing::Harness h{200, 200};
  FocusHandle field;
  std::string typed, committed;
  h.draw([&](Window&) {
    return div().size_full().child(div()
                                       .id("field")
                                       .size_full()
                                       .track_focus(field)
                                       .on_key_down([&](const KeyDownEvent& e, Window&) {
                                         if (e.keystroke.key_char) typed += *e.keystroke.key_char;
                                       })
                                       .on_text_input([&](const std::string& t, Window&) { committed += t; }));
  });
  h.window().focus(field);
  h.type("Hé ok");
  h.window().dispatch_text_input("日本");
  EXPECT_EQ(typed, "Hé ok");
  EXPECT_EQ(committed, "日本");
}

TEST(Bindings, AStrokeRunsItsActionOnTheFocusedPathThenTheWindow) {
  testing::Harness h{200, 200};
  FocusHandle inner;
  std::vector<std::string> log;
  bool stop_keys = false;
  h.window().bind_keys({{*Keystroke::parse("ctrl-k"), "ToggleCommandPalette"},
                        {*Keystroke::parse("ctrl-q"), "Quit"},
                        {*Keystroke::parse("ctrl-w"), "CloseWindow"}});
  h.window().on_action("Quit", [&](Window&) { log.push_back("window Quit"); });
  h.window().on_action("ToggleCommandPalette", [&](Window&) { log.push_back("window palette"); });
  h.draw([&](Window&) {
    return div()
        .size_full()
        .on_action("ToggleCommandPalette", [&](Window&) { log.push_back("root palette"); })
        .on_key_down([&](const KeyDownEvent&, Window& w) {
          if (stop_keys) w.stop_propagation();
        })
        .child(div().id("inner").size_full().track_focus(inner));
  });
  h.window().focus(inner);
  h.key("ctrl-k");  // the element's handler wins over the window's
  h.key("ctrl-q");
  h.key("ctrl-w");  // nobody handles it
  h.key("ctrl-shift-k");
  EXPECT_THAT(log, ElementsAre("root palette", "window Quit"));
  EXPECT_FALSE(h.window().dispatch_action("CloseWindow"));

  // A key listener that stops the stroke keeps its binding from running.
  stop_keys = true;
  h.key("ctrl-q");
  EXPECT_EQ(log.size(), 2u);
}

}  // namespace
}  // namespace corvane::ui

namespace corvane::ui {
namespace {

// Qt's own events, sent to the on-screen window's class without showing it.
TEST(QtInput, KeysWheelAndDropsReachTheKit) {
  testing::Harness h{10, 10};  // the application
  std::vector<std::string> log;
  ScrollHandle scroll;
  FocusHandle root;
  qt::WindowHost host(
      [&](Window&) {
        return div()
            .size_full()
            .flex_col()
            .track_focus(root)
            .on_key_down([&](const KeyDownEvent& e, Window&) {
              log.push_back((e.keystroke.modifiers.shift ? "shift-" : "") + e.keystroke.key +
                            (e.keystroke.key_char ? " typing " + *e.keystroke.key_char : ""));
            })
            .child(div()
                       .id("list")
                       .w(px(100))
                       .h(px(100))
                       .flex_col()
                       .overflow_y_scroll()
                       .track_scroll(scroll)
                       .on_drop([&](const FileDropEvent& e, Window&) {
                         for (auto& p : e.paths) log.push_back("dropped " + p.string());
                       })
                       .child(div().h(px(500)).flex_none()));
      },
      {200, 200});
  host.window().set_root_focus(root);
  host.draw_now();
  host.key("Shift+Backtab");
  host.key("A", "a");
  host.drop({10, 10}, {"/tmp/pack.mrpack"});
  host.wheel({10, 10}, -240);  // two notches towards the end
  EXPECT_THAT(log, ElementsAre("shift-tab", "a typing a", "dropped /tmp/pack.mrpack"));
  EXPECT_EQ(scroll.offset().y, -40);
}

}  // namespace
}  // namespace corvane::ui
