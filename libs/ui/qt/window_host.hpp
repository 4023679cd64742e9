#pragma once

#include <corvane/ui/window.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::qt {

class GlWindow;

// The frameless on-screen window seen from outside Qt: opened by the program, driven by tests
// under a virtual display.
class WindowHost {
 public:
  using Render = std::function<Element(Window&)>;
  WindowHost(Render render, Size size);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Whether this platform can show windows (not the offscreen one).
  static bool can_show();
  void show();
  // Runs the event loop until the window is on screen; false when it never gets there.
  bool wait_until_exposed();
  void process_events();

  Window& window();
  std::string title() const;
  bool frameless() const;
  bool visible() const;
  bool minimized() const;
  bool maximized() const;
  int system_move_requests() const;

  // Lays the view out without painting, so input finds its elements offscreen too.
  void draw_now();
  // A key as Qt writes it ("Shift+Backtab") with the text it types, pressed and released.
  void key(const std::string& sequence, const std::string& text = {});
  // Local files dropped at a point, as the file manager sends them.
  void drop(Point at, const std::vector<std::string>& files);
  // A wheel turned by the given eighths of a degree (120 is one notch towards the start).
  void wheel(Point at, int angle_y);
  // A left press and release at a point, as Qt delivers them.
  void click(Point at);
  void press(Point at);
  // The frame as the window shows it (RGBA).
  std::vector<std::uint8_t> grab_rgba(int* width, int* height);

 private:
  std::unique_ptr<GlWindow> window_;
};

// The kit's stroke for a key written as Qt writes it ("Shift+Backtab", "Ctrl+K") with the text
// the key types.
Keystroke keystroke_from_qt_text(const std::string& sequence, const std::string& text);

}  // namespace corvane::ui::qt
