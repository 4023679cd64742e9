// The texts a pack or a game folder hands us: pack.mcmeta and datapacks.json (JSON within
// the depth limit, flattened descriptions), option file lines and shader manifests. None
// may crash, and a description is always one line.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "packs/archive.hpp"
#include "packs/packs.hpp"
#include "packs/shader_api.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto json = packs::parse_outside_json<nlohmann::json>(input)) {
    auto text = packs::pack_description(*json);
    CORVANE_ASSERT(text.find('\n') == std::string::npos, "a description kept a line feed");
  }
  (void)packs::parse_outside_json<nlohmann::ordered_json>(input);
  (void)packs::resource_pack_choices(input);
  (void)packs::option_value(input, "pickedShaderPack");
  (void)shader_api::parse_manifest_text(input);
  return 0;
}
