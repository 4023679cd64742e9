#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace corvane::ui {

// State shared by views and their listeners on the UI thread. notify() tells whoever observes
// it (a window redraws); weak handles let a listener or a finished task outlive the state.
template <class T>
class WeakEntity;

template <class T>
class Entity {
 public:
  explicit Entity(T value) : cell_(std::make_shared<Cell>(std::move(value))) {}

  T& get() const { return cell_->value; }
  T* operator->() const { return &cell_->value; }
  // Changes the value and notifies the observers.
  template <class F>
  decltype(auto) update(F&& f) const {
    struct Notify {
      const Entity& e;
      ~Notify() { e.notify(); }
    } notify_after{*this};
    return std::forward<F>(f)(cell_->value);
  }
  void notify() const {
    // Observers may drop their subscription while being told.
    auto observers = cell_->observers;
    for (auto& [id, fn] : observers) fn();
  }
  // Keep the returned subscription; dropping it stops the notices.
  std::shared_ptr<void> observe(std::function<void()> fn) const {
    std::uint64_t id = cell_->next++;
    cell_->observers.emplace(id, std::move(fn));
    std::weak_ptr<Cell> weak = cell_;
    return std::shared_ptr<void>(nullptr, [weak, id](void*) {
      if (auto c = weak.lock()) c->observers.erase(id);
    });
  }
  WeakEntity<T> downgrade() const { return WeakEntity<T>(cell_); }
  friend bool operator==(const Entity& a, const Entity& b) { return a.cell_ == b.cell_; }

 private:
  friend class WeakEntity<T>;
  struct Cell {
    explicit Cell(T v) : value(std::move(v)) {}
    T value;
    std::map<std::uint64_t, std::function<void()>> observers;
    std::uint64_t next = 0;
  };
  explicit Entity(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {}
  std::shared_ptr<Cell> cell_;
};

template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  std::optional<Entity<T>> upgrade() const {
    if (auto c = cell_.lock()) return Entity<T>(std::move(c));
    return std::nullopt;
  }

 private:
  friend class Entity<T>;
  explicit WeakEntity(std::weak_ptr<typename Entity<T>::Cell> cell) : cell_(std::move(cell)) {}
  std::weak_ptr<typename Entity<T>::Cell> cell_;
};

}  // namespace corvane::ui
