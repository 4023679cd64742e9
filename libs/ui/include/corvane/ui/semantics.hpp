#pragma once

#include <corvane/ui/geometry.hpp>

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class Window;

// What assistive technology is told about an element.
enum class Role : unsigned char {
  none,  // not in the semantic tree; its children take its place
  window,
  group,
  text,
  button,
  link,
  editable_text,
  password,
  list,
  list_item,
  switch_button,
  radio,
  checkbox,
  tab_list,
  tab,
  dialog,
  status,
  tooltip,
  image,
};
const char* to_string(Role role);

struct Semantics {
  std::optional<Role> role;  // none set: the kit's default for the element
  std::string name;          // empty: the texts below the element
  std::string value;
  std::optional<bool> checked;  // switches, radios, check boxes
  bool selected = false;        // list items, tabs
  bool disabled = false;
  bool modal = false;  // dialogs
  // Editable text: caret and selection as byte offsets into the value.
  std::optional<std::size_t> caret;
  std::optional<std::pair<std::size_t, std::size_t>> selection;
};

struct SemanticNode {
  Role role = Role::none;
  std::string name;
  std::string value;
  std::optional<bool> checked;
  bool selected = false, disabled = false, modal = false, focused = false, focusable = false;
  std::optional<std::size_t> caret;
  std::optional<std::pair<std::size_t, std::size_t>> selection;
  Bounds bounds;
  std::vector<int> children;
  int parent = -1;
};

// The semantic tree of the window's last frame; the first node is the window itself. An element
// without a role of its own gets the kit's default: a button when it has an id and a click
// listener, a tooltip for a tooltip's box, text for a text, and otherwise none.
std::vector<SemanticNode> semantic_tree(const Window& window, const std::string& title);
// One line per node, indented by depth: role, "name", value and states (for tests).
std::string semantic_dump(const std::vector<SemanticNode>& tree);

}  // namespace corvane::ui
