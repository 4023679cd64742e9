#include "backend/release_selection.hpp"

#include <algorithm>

#include "backend/release_tags.hpp"

namespace corvane::release_selection {
namespace {

bool is_nightly(std::string_view tag) { return backend::nightly_date(tag).has_value(); }

// The greatest nightly by the tag order; of equal ones the earliest in the list.
std::optional<std::string> newest_nightly(const std::vector<std::string>& tags) {
  std::optional<std::string> best;
  for (const auto& tag : tags)
    if (is_nightly(tag) && (!best || backend::compare_release_tags(tag, *best) > 0)) best = tag;
  return best;
}

}  // namespace

std::optional<std::string> pick_installed_build(bool prefer_nightly, const std::vector<std::string>& installed,
                                                const std::optional<std::string>& selected) {
  if (installed.empty()) return std::nullopt;
  if (prefer_nightly) {
    if (auto nightly = newest_nightly(installed)) return nightly;
    if (selected && std::find(installed.begin(), installed.end(), *selected) != installed.end()) return selected;
    return installed.front();
  }
  if (auto stable = backend::newest_plain_release(installed)) return stable;
  if (auto nightly = newest_nightly(installed)) return nightly;
  return installed.front();
}

AfterInstall selection_after_install(const std::optional<std::string>& selected,
                                     const std::optional<std::string>& following, std::string_view installed,
                                     const InstallOptions& options) {
  // Installing the selected build again changes nothing, not even whether it is followed.
  if (selected && *selected == installed) return AfterInstall::keep;
  // Following only counts while the selection is still the followed build; a build picked by
  // hand since then is the player's choice.
  bool follows_newest = following && selected && *following == *selected;
  if (follows_newest && is_nightly(installed) && backend::compare_release_tags(installed, *following) > 0)
    return AfterInstall::select_and_follow;
  if (options.select) return AfterInstall::select;
  return AfterInstall::keep;
}

}  // namespace corvane::release_selection
