#pragma once

#include <corvane/ui/semantics.hpp>

#include <memory>
#include <string>
#include <vector>

class QWindow;

namespace corvane::ui::qt {

// Exposes a window's semantic tree through QAccessible (AT-SPI on Linux): the window's
// accessible interface is the tree's root and each semantic node a child interface. The owner
// hands it the tree of every frame.
class AccessibilityBridge {
 public:
  AccessibilityBridge(QWindow& window, std::string title);
  ~AccessibilityBridge();
  AccessibilityBridge(const AccessibilityBridge&) = delete;
  AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

  void update(std::vector<SemanticNode> tree);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// What a screen reader would find: a walk through QAccessible from the window's interface, one
// entry per interface in tree order (for tests; no accessibility bus is needed).
struct AccessibleEntry {
  int depth = 0;
  std::string role;  // "Button", "EditableText", ...
  std::string name;
  std::string value;
  std::vector<std::string> states;  // "focused", "password", "checked", ...
  int cursor = -1;                  // the text interface's caret, where there is one
};
std::vector<AccessibleEntry> walk_accessible_tree(const std::vector<SemanticNode>& tree, const std::string& title);

}  // namespace corvane::ui::qt
