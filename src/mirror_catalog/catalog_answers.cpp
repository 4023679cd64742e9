#include "release_mirror/catalog_answers.hpp"

#include "corvane/base/clock.hpp"
#include "mirror_catalog/lookups.hpp"
#include "mirror_catalog/state.hpp"
#include "nightly/nightly.hpp"
#include "release_mirror/release_mirror.hpp"

namespace corvane::release_mirror {

int gate_code() {
  switch (mirror_catalog::probe_gate(clock().now(), false)) {
    case mirror_catalog::GateAnswer::open: return 0;
    case mirror_catalog::GateAnswer::unknown: return 1;
    case mirror_catalog::GateAnswer::closed: return 2;
  }
  return 1;
}

std::optional<nlohmann::ordered_json> refresh_mirrored_answer(const nlohmann::ordered_json& answer) {
  auto loaded = mirror_catalog::load_catalog();
  mirror_catalog::SharedCatalog catalog = loaded ? *loaded : nullptr;
  auto refresh = [&](const nlohmann::ordered_json& object) -> std::optional<nlohmann::ordered_json> {
    if (auto pinned = nightly::read_release_entry(object, built_in_releases())) return pinned;
    if (catalog && object.is_object() && object.contains("tag_name") && object["tag_name"].is_string()) {
      auto tag = object["tag_name"].get<std::string>();
      for (const auto& release : catalog->catalog.releases)
        if (release.tag == tag && release.build) return mirror_catalog::github_release_object(release, *release.build);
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

}  // namespace corvane::release_mirror
