#include "mirror_catalog/mirror_get.hpp"

#include <fmt/format.h>

#include "corvane/base/clock.hpp"
#include "mirror_catalog/state.hpp"

namespace corvane::mirror_catalog {

std::expected<std::variant<downloads::HttpStream, NotFound>, std::string> mirror_get(std::string_view url) {
  if (probe_gate(clock().now(), false) != GateAnswer::open)
    return std::unexpected(
        fmt::format("{} was not asked: GitHub no longer hides Corvane, so its mirror isn't used", url));
  downloads::HttpRequest request;
  request.url = std::string(url);
  request.follow_redirects = false;
  request.deadline = std::nullopt;
  auto answer = downloads::http_open(request);
  if (!answer) return std::unexpected("No connection: " + answer.error().text);
  if (answer->status == 404) return NotFound{};
  if (answer->status >= 300 && answer->status < 400)
    return std::unexpected(fmt::format("{} answered with a redirect, which Corvane's mirror never sends: refused", url));
  if (answer->status >= 400) return std::unexpected(fmt::format("{} answered {}", url, answer->status));
  return std::move(*answer);
}

}  // namespace corvane::mirror_catalog
