// A client build's "--launch-api" answer from any bytes: never a crash, and a list that
// reads comes back the same from its own plain form.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/game_shader_api.hpp"
#include "corvane/base/assert.hpp"
#include "corvane/base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto api = game_shader_api::parse_launch_api_answer(text);
  if (!api) return 0;
  for (const auto& version : *api)
    if (!text::valid_utf8(version)) return 0;
  const nlohmann::json plain = {{"content", {{"shader", {{"api", *api}}}}}};
  auto again = game_shader_api::parse_launch_api_answer(plain.dump());
  CORVANE_ASSERT(again == api, "a launch-API answer changes when written plainly");
  return 0;
}
