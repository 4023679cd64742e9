// An asset index as Mojang serves it: one job per distinct object, in hash order, each
// stored by its lower-case hash inside the objects folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "corvane/base/text.hpp"
#include "mojang/mojang.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto index = mojang::parse_json(text);
  if (!index) return 0;
  static const std::filesystem::path root = "/game";
  auto jobs = mojang::object_jobs_from_index(*index, root);
  if (!jobs) return 0;
  for (std::size_t i = 0; i < jobs->size(); ++i) {
    const auto& job = (*jobs)[i];
    CORVANE_ASSERT(job.sha1.size() == 40 && text::all_hex(job.sha1, text::HexCase::lower), "an object hash not in lower-case hex");
    CORVANE_ASSERT(i == 0 || (*jobs)[i - 1].sha1 < job.sha1, "object jobs not in strict hash order");
    CORVANE_ASSERT(job.path == root / "assets" / "objects" / job.sha1.substr(0, 2) / job.sha1, "an object stored elsewhere");
    CORVANE_ASSERT(job.url.ends_with("/" + job.sha1.substr(0, 2) + "/" + job.sha1), "an object fetched from elsewhere");
  }
  return 0;
}
