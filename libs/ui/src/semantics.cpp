#include <corvane/ui/semantics.hpp>
#include <corvane/ui/window.hpp>

#include <fmt/format.h>

#include <functional>

namespace corvane::ui {

const char* to_string(Role role) {
  switch (role) {
    case Role::none: return "none";
    case Role::window: return "window";
    case Role::group: return "group";
    case Role::text: return "text";
    case Role::button: return "button";
    case Role::link: return "link";
    case Role::editable_text: return "editable-text";
    case Role::password: return "password";
    case Role::list: return "list";
    case Role::list_item: return "list-item";
    case Role::switch_button: return "switch";
    case Role::radio: return "radio";
    case Role::checkbox: return "checkbox";
    case Role::tab_list: return "tab-list";
    case Role::tab: return "tab";
    case Role::dialog: return "dialog";
    case Role::status: return "status";
    case Role::tooltip: return "tooltip";
    case Role::image: return "image";
  }
  return "none";
}

namespace {

struct Builder {
  const Window& window;
  const std::vector<Node>& nodes;
  std::optional<int> tooltip;
  std::vector<SemanticNode> out;

  Role role_of(int i) const {
    const Element& e = *nodes[std::size_t(i)].element;
    const Interactivity& ia = e.interactivity();
    if (ia.semantics.role) return *ia.semantics.role;
    if (tooltip == i) return Role::tooltip;
    if (e.kind() == ElementKind::text) return Role::text;
    if (e.element_id() && !ia.click.empty()) return Role::button;
    return Role::none;
  }

  void texts(int i, std::string& into) const {
    const Node& n = nodes[std::size_t(i)];
    if (!n.visible) return;
    if (n.element->kind() == ElementKind::text) {
      if (!into.empty()) into += ' ';
      into += n.element->text_content();
    }
    for (int c : n.children) texts(c, into);
  }

  void walk(int i, int parent) {
    const Node& n = nodes[std::size_t(i)];
    if (!n.visible) return;
    Role role = role_of(i);
    int here = parent;
    if (role != Role::none) {
      const Interactivity& ia = n.element->interactivity();
      const Semantics& s = ia.semantics;
      SemanticNode sn;
      sn.role = role;
      sn.name = s.name;
      if (sn.name.empty()) texts(i, sn.name);
      // A masked field's text stays private: only its length shows, as dots.
      if (role == Role::password) {
        std::size_t chars = 0;
        for (unsigned char ch : s.value) chars += (ch & 0xC0) != 0x80;
        for (std::size_t k = 0; k < chars; ++k) sn.value += "\u2022";
      } else {
        sn.value = s.value;
      }
      sn.checked = s.checked;
      sn.selected = s.selected;
      sn.disabled = s.disabled;
      sn.modal = s.modal;
      sn.focusable = ia.focus.has_value();
      sn.focused = ia.focus && window.is_focused(*ia.focus);
      sn.caret = s.caret;
      sn.selection = s.selection;
      sn.bounds = n.hitbox;
      sn.parent = parent;
      here = int(out.size());
      out.push_back(std::move(sn));
      out[std::size_t(parent)].children.push_back(here);
    }
    // A text's own text is its name; buttons and the like are named by their texts.
    if (role == Role::text || role == Role::button || role == Role::tab || role == Role::list_item ||
        role == Role::link)
      return;
    for (int c : n.children) walk(c, here);
  }
};

}  // namespace

std::vector<SemanticNode> semantic_tree(const Window& window, const std::string& title) {
  Builder b{window, window.nodes(), window.tooltip_node(), {}};
  SemanticNode root;
  root.role = Role::window;
  root.name = title;
  root.bounds = {{0, 0}, window.viewport()};
  b.out.push_back(root);
  if (!b.nodes.empty()) b.walk(0, 0);
  return std::move(b.out);
}

std::string semantic_dump(const std::vector<SemanticNode>& tree) {
  std::string out;
  std::function<void(int, int)> line = [&](int i, int depth) {
    const SemanticNode& n = tree[std::size_t(i)];
    out += std::string(std::size_t(depth) * 2, ' ');
    out += to_string(n.role);
    if (!n.name.empty()) out += fmt::format(" \"{}\"", n.name);
    if (!n.value.empty()) out += fmt::format(" value=\"{}\"", n.value);
    if (n.checked) out += *n.checked ? " checked" : " unchecked";
    if (n.selected) out += " selected";
    if (n.disabled) out += " disabled";
    if (n.modal) out += " modal";
    if (n.focused)
      out += " focused";
    else if (n.focusable)
      out += " focusable";
    if (n.caret) out += fmt::format(" caret={}", *n.caret);
    if (n.selection) out += fmt::format(" selection={}..{}", n.selection->first, n.selection->second);
    out += '\n';
    for (int c : n.children) line(c, depth + 1);
  };
  if (!tree.empty()) line(0, 0);
  return out;
}

}  // namespace corvane::ui
