#include "mirror_catalog/mirror_get.hpp"

#include <fmt/format.h>

#include "corvane/base/clock.hpp"
#include "downloads/download_retry.hpp"
#include "mirror_catalog/state.hpp"

namespace corvane::mirror_catalog {

namespace {

using Outcome = std::expected<downloads::HttpStream, downloads::HttpFailure>;

struct Attempt {
  downloads::HttpRequest request;
  Outcome send() const { return downloads::http_open(request); }
};

bool mirror_in_use() { return probe_gate(clock().now(), false) == GateAnswer::open; }

}  // namespace

std::expected<std::variant<downloads::HttpStream, NotFound>, std::string> mirror_get(std::string_view url) {
  Attempt attempt;
  attempt.request.url = std::string(url);
  attempt.request.follow_redirects = false;
  attempt.request.deadline = std::nullopt;
  // The gate is asked again before every repeat: once GitHub shows the maker again, the
  // mirror is left alone and the last answer stands.
  auto sent = download_retry::send_with_retry_while(
      attempt,
      [](const Outcome& o) {
        if (!o) return download_retry::OutcomeKind::transport_failure;
        return o->status >= 400 ? download_retry::OutcomeKind::status_failure : download_retry::OutcomeKind::response;
      },
      [](const Outcome& o) { return o ? o->status : 0; }, mirror_in_use);
  if (!sent)
    return std::unexpected(
        fmt::format("{} was not asked: GitHub no longer hides Corvane, so its mirror isn't used", url));
  auto& answer = *sent;
  if (!answer) return std::unexpected("No connection: " + answer.error().text);
  if (answer->status == 404) return NotFound{};
  if (answer->status >= 300 && answer->status < 400)
    return std::unexpected(fmt::format("{} answered with a redirect, which Corvane's mirror never sends: refused", url));
  if (answer->status >= 400) return std::unexpected(fmt::format("{} answered {}", url, answer->status));
  return std::move(*answer);
}

}  // namespace corvane::mirror_catalog
