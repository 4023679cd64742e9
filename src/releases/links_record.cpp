#include "releases/links_record.hpp"

#include <fmt/format.h>

#include <chrono>

#include "backend/endpoints.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/base/text.hpp"
#include "downloads/http_client.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::releases {

namespace {

constexpr std::uint64_t links_body_limit = 10 * 1024 * 1024;
constexpr std::chrono::seconds retry_waits[] = {std::chrono::seconds(2), std::chrono::seconds(5)};

}  // namespace

std::string links_record_url() {
  return fmt::format("{}/{}/{}/main/launcher/links.json", endpoints::url(endpoints::github_raw), maker::organisation,
                     maker::client_repository);
}

Links fetch_links_record() {
  downloads::HttpRequest request;
  request.url = links_record_url();
  request.body_limit = links_body_limit;
  for (std::size_t attempt = 0;; ++attempt) {
    auto answer = downloads::http_send(request);
    const bool retry = !answer || answer->status == 429 || answer->status >= 500;
    if (retry && attempt < std::size(retry_waits)) {
      clock().sleep_for(retry_waits[attempt]);
      continue;
    }
    if (!answer || answer->status != 200 || answer->body_cut) return launcher_links::embedded_links();
    return launcher_links::merge_links(text::lossy_utf8(answer->body));
  }
}

}  // namespace corvane::releases
