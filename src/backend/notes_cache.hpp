#pragma once

// The window's cache of parsed release notes: each release's notes are parsed once per
// window, keyed by the release's tag, and shown with a view state of their own. The window
// gives its Markdown view's document and state types and its parser.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "backend/game_release.hpp"

namespace corvane::notes_cache {

template <class Document, class ViewState>
class NotesCache {
 public:
  using Parse = std::function<Document(std::string_view notes)>;
  using Entry = std::pair<std::shared_ptr<const Document>, std::shared_ptr<ViewState>>;

  explicit NotesCache(Parse parse) : parse_(std::move(parse)) {}

  // The release's parsed notes and view state; two releases with one tag share them. Entries
  // stay while the cache lives.
  Entry notes_view(const GameRelease& release) {
    if (auto it = entries_.find(release.tag); it != entries_.end()) return it->second;
    Entry entry{std::make_shared<const Document>(parse_(release.notes)), std::make_shared<ViewState>()};
    return entries_.emplace(release.tag, std::move(entry)).first->second;
  }

  std::size_t size() const { return entries_.size(); }

 private:
  Parse parse_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace corvane::notes_cache
