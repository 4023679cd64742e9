#pragma once

// Retries of single blocking requests (the GitHub API, the download mirror): up to three
// attempts with waits of 2 and 5 seconds, no jitter, Retry-After not consulted.

#include <array>
#include <chrono>
#include <optional>
#include <utility>

#include "corvane/base/clock.hpp"

namespace corvane::download_retry {

// How the retry rule reads one attempt's outcome.
enum class OutcomeKind {
  response,           // an HTTP status below 400
  status_failure,     // an HTTP status of 400 or above
  transport_failure,  // no HTTP answer: connection, TLS, time-out or protocol error
};

inline constexpr std::array<std::chrono::seconds, 2> waits{std::chrono::seconds(2), std::chrono::seconds(5)};


// `request` is a prepared blocking request: each attempt sends a fresh copy with send().
// Sends while `keep_going` answers true before each attempt; none when it said no at once.
// The last outcome comes back unchanged. `kind` maps an outcome to OutcomeKind and `status`
// gives its HTTP status (only asked for status failures).
template <class Request, class Kind, class Status, class Predicate>
auto send_with_retry_while(const Request& request, Kind kind, Status status, Predicate keep_going)
    -> std::optional<decltype(Request(request).send())> {
  using Outcome = decltype(Request(request).send());
  if (!keep_going()) return std::nullopt;
  std::optional<Outcome> kept(Request(request).send());
  for (auto wait : waits) {
    const OutcomeKind k = kind(*kept);
    if (k == OutcomeKind::response) break;
    if (k == OutcomeKind::status_failure && status(*kept) < 500) break;
    clock().sleep_for(wait);
    if (!keep_going()) break;
    kept.emplace(Request(request).send());
  }
  return kept;
}

template <class Request, class Kind, class Status>
auto send_with_retry(const Request& request, Kind kind, Status status) {
  return *send_with_retry_while(request, kind, status, [] { return true; });
}

}  // namespace corvane::download_retry
