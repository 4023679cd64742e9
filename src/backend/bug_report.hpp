#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::bug_report {

// Writes a new report under bug-reports in the game home; gives its path. A report never
// replaces another: one of the same second gets a numbered name.
std::expected<std::filesystem::path, std::string> write_report(std::string_view description, bool include_log);

// "You're on launcher {version}; {latest} may already fix this. Update first?" when `latest`
// is newer than `current`.
std::optional<std::string> update_suggestion(std::string_view current, const std::optional<std::string>& latest);

// Replaces every known personal name (account names and ids, world names) in a text.
class Scrubber {
 public:
  void add(std::string name);
  std::string scrub(std::string text) const;

 private:
  std::vector<std::string> names_;
};

}  // namespace corvane::bug_report
