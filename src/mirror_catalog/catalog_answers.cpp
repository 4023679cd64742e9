#include "mirror_catalog/catalog_answers.hpp"

#include "corvane/base/clock.hpp"
#include "mirror_catalog/lookups.hpp"
#include "mirror_catalog/state.hpp"
#include "nightly/nightly.hpp"
#include "release_mirror/release_mirror.hpp"

namespace corvane::mirror_catalog {

int gate_code() {
  switch (probe_gate(clock().now(), false)) {
    case GateAnswer::open: return 0;
    case GateAnswer::unknown: return 1;
    case GateAnswer::closed: return 2;
  }
  return 1;
}

std::optional<nlohmann::ordered_json> refresh_mirrored_answer(const nlohmann::ordered_json& answer) {
  auto loaded = load_catalog();
  SharedCatalog catalog = loaded ? *loaded : nullptr;
  auto refresh = [&](const nlohmann::ordered_json& object) -> std::optional<nlohmann::ordered_json> {
    if (auto pinned = nightly::read_release_entry(object, release_mirror::built_in_releases())) return pinned;
    if (catalog && object.is_object() && object.contains("tag_name") && object["tag_name"].is_string()) {
      auto tag = object["tag_name"].get<std::string>();
      for (const auto& release : catalog->catalog.releases)
        if (release.tag == tag && release.build) return github_release_object(release, *release.build);
    }
    return std::nullopt;
  };
  if (answer.is_array()) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& element : answer)
      if (auto fresh = refresh(element)) out.push_back(std::move(*fresh));
    return out;
  }
  return refresh(answer);
}

}  // namespace corvane::mirror_catalog
