#include "backend/nightly_table.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace corvane::nightly_table {

namespace {

struct Table {
  std::shared_mutex mutex;
  std::vector<Build> builds;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

void merge(std::vector<Build> builds) {
  auto& t = table();
  std::unique_lock lock(t.mutex);
  for (auto& old : t.builds)
    if (std::none_of(builds.begin(), builds.end(), [&](const Build& b) { return b.tag == old.tag; }))
      builds.push_back(std::move(old));
  t.builds = std::move(builds);
}

std::optional<Build> find(std::string_view tag) {
  auto& t = table();
  std::shared_lock lock(t.mutex);
  auto it = std::find_if(t.builds.begin(), t.builds.end(), [&](const Build& b) { return b.tag == tag; });
  if (it == t.builds.end()) return std::nullopt;
  return *it;
}

std::size_t builds_on_day(std::string_view day) {
  auto& t = table();
  std::shared_lock lock(t.mutex);
  return static_cast<std::size_t>(
      std::count_if(t.builds.begin(), t.builds.end(), [&](const Build& b) { return b.day == day; }));
}

std::optional<std::string> key_of(std::string_view tag) {
  auto build = find(tag);
  if (!build) return std::nullopt;
  return build->day + " " + build->time;
}

void clear() {
  auto& t = table();
  std::unique_lock lock(t.mutex);
  t.builds.clear();
}

}  // namespace corvane::nightly_table
