#include "backend/mirror_get.hpp"

#include <fmt/format.h>

#include "backend/endpoints.hpp"
#include "backend/signatures.hpp"
#include "corvane/base/clock.hpp"
#include "mirror_catalog/state.hpp"
#include "corvane/base/text.hpp"

namespace corvane::backend {

std::optional<std::string> release_mirror_override() {
  std::string value(text::trim(endpoints::value_as_set(endpoints::release_mirror)));
  while (!value.empty() && value.back() == '/') value.pop_back();
  if (value.empty()) return std::nullopt;
  return value;
}

std::expected<std::variant<HttpStream, NotFound>, std::string> mirror_get(std::string_view url) {
  if (mirror_catalog::probe_gate(clock().now(), false) != mirror_catalog::GateAnswer::open)
    return std::unexpected(
        fmt::format("{} was not asked: GitHub no longer hides Corvane, so its mirror isn't used", url));
  HttpRequest request;
  request.url = std::string(url);
  request.follow_redirects = false;
  request.deadline = std::nullopt;
  auto answer = http_open(request);
  if (!answer) return std::unexpected("No connection: " + answer.error().text);
  if (answer->status == 404) return NotFound{};
  if (answer->status >= 300 && answer->status < 400)
    return std::unexpected(fmt::format("{} answered with a redirect, which Corvane's mirror never sends: refused", url));
  if (answer->status >= 400) return std::unexpected(fmt::format("{} answered {}", url, answer->status));
  return std::move(*answer);
}

}  // namespace corvane::backend
