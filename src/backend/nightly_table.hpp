#pragma once

// The process-wide table of Nightly builds the release lists named: each build's tag with the
// day and time it was published. It orders two Nightlies of one day, which their tags alone
// cannot. Readers and writers take its readers-writer lock.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::nightly_table {

struct Build {
  std::string tag;
  std::string day;   // YYYY-MM-DD
  std::string time;  // HH:MM UTC, may be empty
};

// Puts the builds into the table; entries the new list lacks stay.
void merge(std::vector<Build> builds);
std::optional<Build> find(std::string_view tag);
// How many known builds were published on `day`.
std::size_t builds_on_day(std::string_view day);
// The sort key of a known build: its day and time joined by one blank; none when unknown.
std::optional<std::string> key_of(std::string_view tag);
// Empties the table (tests).
void clear();

}  // namespace corvane::nightly_table
