#pragma once

// Removing one installed version and pruning old ones after an install. A build that a run
// lease holds is never removed.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::releases {

// True when a run lease holds the version's folder.
bool version_in_use(std::string_view tag);

// Removes an installed version under the instances lock: refused when it is not installed,
// an instance plays it or it is running. A selection naming it moves to another build.
std::expected<void, std::string> remove_version(std::string_view tag);

// Removes the release tags and automatically installed Nightly builds beyond the newest
// `keep_versions` of each kind, keeping `keep` and the versions instances play. One line
// per decision on standard error; gives the removed tags.
std::vector<std::string> prune_versions(std::string_view keep);

// After an update to the Nightly `tag`: older automatically installed Nightly builds that
// no instance plays are removed; failures are ignored.
void prune_after_nightly_update(std::string_view tag);

}  // namespace corvane::releases
