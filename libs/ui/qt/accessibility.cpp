#include "accessibility.hpp"

#include "application.hpp"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QWindow>

#include <functional>
#include <map>
#include <mutex>

namespace corvane::ui::qt {
namespace {

QAccessible::Role qt_role(Role role) {
  switch (role) {
    case Role::none:
    case Role::group: return QAccessible::Grouping;
    case Role::window: return QAccessible::Window;
    case Role::text: return QAccessible::StaticText;
    case Role::button: return QAccessible::Button;
    case Role::link: return QAccessible::Link;
    case Role::editable_text:
    case Role::password: return QAccessible::EditableText;
    case Role::list: return QAccessible::List;
    case Role::list_item: return QAccessible::ListItem;
    // Qt 6.4 has no switch role; a check box is what screen readers announce closest to it.
    case Role::switch_button:
    case Role::checkbox: return QAccessible::CheckBox;
    case Role::radio: return QAccessible::RadioButton;
    case Role::tab_list: return QAccessible::PageTabList;
    case Role::tab: return QAccessible::PageTab;
    case Role::dialog: return QAccessible::Dialog;
    case Role::status: return QAccessible::StatusBar;
    case Role::tooltip: return QAccessible::ToolTip;
    case Role::image: return QAccessible::Graphic;
  }
  return QAccessible::Grouping;
}

// Byte offsets of the UTF-8 value as QString positions.
int utf16_offset(const std::string& utf8, std::size_t bytes) {
  return int(QString::fromUtf8(utf8.data(), qsizetype(std::min(bytes, utf8.size()))).size());
}

}  // namespace

class NodeInterface;

struct AccessibilityBridge::Impl {
  QWindow* window;
  std::string title;
  std::vector<SemanticNode> tree;
  std::map<int, QAccessible::Id> children;  // registered interfaces by node index

  QAccessibleInterface* node(int index);
  const SemanticNode* at(int index) const {
    return index >= 0 && std::size_t(index) < tree.size() ? &tree[std::size_t(index)] : nullptr;
  }
};

namespace {

std::mutex windows_mutex;
std::map<QObject*, AccessibilityBridge::Impl*>& bridges() {
  static std::map<QObject*, AccessibilityBridge::Impl*> map;
  return map;
}

}  // namespace

// One semantic node; index 0 is the window itself.
class NodeInterface final : public QAccessibleInterface, public QAccessibleTextInterface {
 public:
  NodeInterface(AccessibilityBridge::Impl* bridge, int index) : bridge_(bridge), index_(index) {}

  bool isValid() const override { return bridge_ && bridge_->at(index_); }
  QObject* object() const override { return index_ == 0 ? bridge_->window : nullptr; }
  QWindow* window() const override { return bridge_->window; }
  QAccessibleInterface* childAt(int x, int y) const override {
    const SemanticNode* n = bridge_->at(index_);
    if (!n) return nullptr;
    QPoint origin = bridge_->window->mapToGlobal(QPoint(0, 0));
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
      const Bounds& b = bridge_->tree[std::size_t(*it)].bounds;
      if (b.contains({float(x - origin.x()), float(y - origin.y())})) return bridge_->node(*it);
    }
    return nullptr;
  }
  QAccessibleInterface* parent() const override {
    const SemanticNode* n = bridge_->at(index_);
    if (!n) return nullptr;
    if (n->parent < 0) return QAccessible::queryAccessibleInterface(qApp);
    return bridge_->node(n->parent);
  }
  QAccessibleInterface* child(int i) const override {
    const SemanticNode* n = bridge_->at(index_);
    if (!n || i < 0 || std::size_t(i) >= n->children.size()) return nullptr;
    return bridge_->node(n->children[std::size_t(i)]);
  }
  int childCount() const override {
    const SemanticNode* n = bridge_->at(index_);
    return n ? int(n->children.size()) : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i)
      if (this->child(i) == child) return i;
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    const SemanticNode* n = bridge_->at(index_);
    if (!n) return {};
    if (t == QAccessible::Name) return QString::fromStdString(n->name);
    if (t == QAccessible::Value) return QString::fromStdString(n->value);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const SemanticNode* n = bridge_->at(index_);
    if (!n) return {};
    QPoint origin = bridge_->window->mapToGlobal(QPoint(0, 0));
    return QRect(origin.x() + int(n->bounds.left()), origin.y() + int(n->bounds.top()), int(n->bounds.size.width),
                 int(n->bounds.size.height));
  }
  QAccessible::Role role() const override {
    const SemanticNode* n = bridge_->at(index_);
    return n ? qt_role(n->role) : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    const SemanticNode* n = bridge_->at(index_);
    if (!n) {
      s.invalid = true;
      return s;
    }
    s.focusable = n->focusable;
    s.focused = n->focused;
    s.selected = n->selected;
    s.selectable = n->role == Role::list_item || n->role == Role::tab;
    s.checkable = n->checked.has_value();
    s.checked = n->checked.value_or(false);
    s.disabled = n->disabled;
    s.modal = n->modal;
    s.editable = n->role == Role::editable_text || n->role == Role::password;
    s.passwordEdit = n->role == Role::password;
    s.active = index_ == 0 && bridge_->window->isActive();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    const SemanticNode* n = bridge_->at(index_);
    if (type == QAccessible::TextInterface && n && (n->role == Role::editable_text || n->role == Role::password))
      return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
  }

  // Text interface of editable fields: the value, caret and selection.
  void selection(int i, int* start, int* end) const override {
    *start = *end = 0;
    const SemanticNode* n = bridge_->at(index_);
    if (i != 0 || !n || !n->selection) return;
    *start = offset(n->selection->first);
    *end = offset(n->selection->second);
  }
  int selectionCount() const override {
    const SemanticNode* n = bridge_->at(index_);
    return n && n->selection && n->selection->first != n->selection->second ? 1 : 0;
  }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override {
    const SemanticNode* n = bridge_->at(index_);
    return n && n->caret ? offset(*n->caret) : 0;
  }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return value().mid(start, end - start); }
  int characterCount() const override { return int(value().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  QString value() const {
    const SemanticNode* n = bridge_->at(index_);
    return n ? QString::fromStdString(n->value) : QString();
  }
  // Caret and selection are byte offsets into the field's own text; a masked field shows one
  // dot per character, so its offsets count characters.
  int offset(std::size_t bytes) const {
    const SemanticNode* n = bridge_->at(index_);
    if (!n) return 0;
    if (n->role == Role::password) return std::min(int(bytes), int(value().size()));
    return utf16_offset(n->value, bytes);
  }

  AccessibilityBridge::Impl* bridge_;
  int index_;
};

QAccessibleInterface* AccessibilityBridge::Impl::node(int index) {
  if (!at(index)) return nullptr;
  if (index == 0) return QAccessible::queryAccessibleInterface(window);
  auto found = children.find(index);
  if (found != children.end()) return QAccessible::accessibleInterface(found->second);
  auto* iface = new NodeInterface(this, index);
  children[index] = QAccessible::registerAccessibleInterface(iface);
  return iface;
}

namespace {

QAccessibleInterface* factory(const QString&, QObject* object) {
  std::lock_guard lock(windows_mutex);
  auto found = bridges().find(object);
  if (found == bridges().end()) return nullptr;
  return new NodeInterface(found->second, 0);
}

}  // namespace

AccessibilityBridge::AccessibilityBridge(QWindow& window, std::string title) : impl_(std::make_unique<Impl>()) {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(factory); });
  impl_->window = &window;
  impl_->title = std::move(title);
  std::lock_guard lock(windows_mutex);
  bridges()[&window] = impl_.get();
}

AccessibilityBridge::~AccessibilityBridge() {
  for (auto& [index, id] : impl_->children) QAccessible::deleteAccessibleInterface(id);
  {
    std::lock_guard lock(windows_mutex);
    bridges().erase(impl_->window);
  }
  // The window's own interface points at this bridge: drop it from Qt's cache.
  if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(impl_->window))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(root));
}

void AccessibilityBridge::update(std::vector<SemanticNode> tree) {
  if (!tree.empty()) tree[0].name = impl_->title;
  // Interfaces of nodes that are gone would answer for others: drop them.
  for (auto it = impl_->children.begin(); it != impl_->children.end();) {
    if (std::size_t(it->first) >= tree.size()) {
      QAccessible::deleteAccessibleInterface(it->second);
      it = impl_->children.erase(it);
    } else {
      ++it;
    }
  }
  impl_->tree = std::move(tree);
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(impl_->window, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
  }
}

std::vector<AccessibleEntry> walk_accessible_tree(const std::vector<SemanticNode>& tree, const std::string& title) {
  ensure_application(true);
  QWindow window;
  window.setTitle(QString::fromStdString(title));
  window.resize(400, 300);
  std::vector<AccessibleEntry> out;
  {
    AccessibilityBridge bridge(window, title);
    bridge.update(tree);
    QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* iface, int depth) {
      AccessibleEntry e;
      e.depth = depth;
      const char* role = roles.valueToKey(iface->role());
      e.role = role ? role : "?";
      e.name = iface->text(QAccessible::Name).toStdString();
      e.value = iface->text(QAccessible::Value).toStdString();
      QAccessible::State s = iface->state();
      auto flag = [&](bool on, const char* name) {
        if (on) e.states.push_back(name);
      };
      flag(s.focused, "focused");
      flag(s.selected, "selected");
      flag(s.checked, "checked");
      flag(s.disabled, "disabled");
      flag(s.passwordEdit, "password");
      flag(s.editable, "editable");
      flag(s.modal, "modal");
      if (auto* text = iface->textInterface()) e.cursor = text->cursorPosition();
      out.push_back(std::move(e));
      for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* child = iface->child(i)) walk(child, depth + 1);
    };
    if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window)) walk(root, 0);
  }
  return out;
}

}  // namespace corvane::ui::qt
