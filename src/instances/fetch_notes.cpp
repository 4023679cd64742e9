#include "instances/fetch_notes.hpp"

namespace corvane::instances {

void curseforge_notes(std::vector<std::string>& notes, std::span<const FetchOutcome> outcomes) {
  for (const auto& outcome : outcomes)
    if (outcome.how == FetchHow::needs_key) notes.push_back(outcome.key + ": CurseForge downloads coming soon");
}

}  // namespace corvane::instances
