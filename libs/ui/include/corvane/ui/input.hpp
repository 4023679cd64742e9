#pragma once

#include <corvane/ui/geometry.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui {

enum class MouseButton : unsigned char { left, right, middle, back, forward };

// Capture runs from the bottom of the paint order to the top, then bubble from the top down;
// a listener that stops propagation ends both.
enum class DispatchPhase : unsigned char { capture, bubble };

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // the Windows or Super key
  bool function = false;
  // AltGr typing a character: control and alt then do not count for shortcuts.
  bool alt_graph = false;
  bool any() const { return control || alt || shift || platform || function; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct MouseDownEvent {
  MouseButton button = MouseButton::left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};

struct MouseUpEvent {
  MouseButton button = MouseButton::left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};

struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
};

// A press and release of the left button over the same element.
struct ClickEvent {
  MouseDownEvent down;
  MouseUpEvent up;
  int click_count() const { return down.click_count; }
  Point press_position() const { return down.position; }
};

// Positive y turns the content towards its start (the wheel rolled away from the user).
struct ScrollDelta {
  enum class Kind : unsigned char { pixels, lines };
  Kind kind = Kind::pixels;
  Point value;
  static ScrollDelta pixels(Point p) { return {Kind::pixels, p}; }
  static ScrollDelta lines(Point l) { return {Kind::lines, l}; }
  Point pixel_delta(float line_height) const {
    return kind == Kind::pixels ? value : Point{value.x * line_height, value.y * line_height};
  }
};

struct ScrollWheelEvent {
  Point position;
  ScrollDelta delta;
  Modifiers modifiers;
};

// A key with its modifiers: `key` is the lower-case name ("a", "tab", "escape", "enter", "left",
// "f5", "space", ...), `key_char` the text the stroke types, if any.
struct Keystroke {
  Modifiers modifiers;
  std::string key;
  std::optional<std::string> key_char;

  // "ctrl-k", "shift-tab", "ctrl-alt-delete", "cmd-q": modifiers first, the key last.
  static std::expected<Keystroke, std::string> parse(std::string_view text);
  // From a platform's key: "backtab" becomes "tab" with shift, and control with alt that types
  // a character is AltGr.
  static Keystroke from_platform(std::string key, std::optional<std::string> text, Modifiers modifiers);
  // Whether this stroke triggers a binding written as `binding`.
  bool matches(const Keystroke& binding) const;
};

struct KeyDownEvent {
  Keystroke keystroke;
  bool is_held = false;  // auto-repeat
};

struct KeyUpEvent {
  Keystroke keystroke;
};

struct FileDropEvent {
  Point position;
  std::vector<std::filesystem::path> paths;
};

// Regions of a frameless window that the platform treats as its caption and buttons.
enum class WindowControlArea : unsigned char { drag, minimize, maximize, close };

// A key that dispatches a named action ("Quit", "CloseWindow", ...).
struct KeyBinding {
  Keystroke keystroke;
  std::string action;
};

}  // namespace corvane::ui
