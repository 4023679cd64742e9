#pragma once

// The notes an import adds for the jars of a ported pack that only a CurseForge download
// could supply.

#include <span>
#include <string>
#include <vector>

namespace corvane::instances {

// How the port's fetch step got one jar (an entry of the port folder's fetch.json).
enum class FetchHow { present, downloaded, local, needs_key, not_found, failed };

struct FetchOutcome {
  std::string key;
  std::string file;
  FetchHow how = FetchHow::present;
  std::string detail;
};

// Appends "{key}: CurseForge downloads coming soon" for each outcome that needs a
// CurseForge download, in the fetch list's order.
void curseforge_notes(std::vector<std::string>& notes, std::span<const FetchOutcome> outcomes);

}  // namespace corvane::instances
