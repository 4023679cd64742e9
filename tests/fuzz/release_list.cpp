// A GitHub release list as the API serves it, read into the client's release records and
// annotated for the install.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "backend/release_tags.hpp"
#include "corvane/base/assert.hpp"
#include "releases/release_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  auto value =
      nlohmann::ordered_json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (value.is_discarded()) return 0;
  auto records = releases::client_releases_from_json(value, std::string("corvane-linux-x86_64.tar.gz"));
  for (std::size_t i = 1; i < records.size(); ++i)
    CORVANE_ASSERT(backend::compare_release_tags(records[i - 1].tag, records[i].tag) >= 0, "records not newest first");
  for (const auto& r : records) {
    CORVANE_ASSERT(r.day.size() <= 10 && (r.time.empty() || r.time.size() == 5), "a date or time of another length");
    CORVANE_ASSERT(r.notes.find("\r\n") == std::string::npos, "notes keep a CR LF");
    if (r.platform_download)
      CORVANE_ASSERT(r.platform_download->url.ends_with("/corvane-linux-x86_64.tar.gz"), "an archive from elsewhere");
  }
  (void)releases::annotate_platform_releases(std::move(records));
  return 0;
}
