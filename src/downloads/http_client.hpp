#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "release_mirror/release_mirror.hpp"

namespace corvane::downloads {

// One blocking request of the launcher's own HTTP client (GitHub, the mirror gate, the
// download mirror): its user agent, the proxy chosen for the URL, and limits in time and size.
struct HttpRequest {
  std::string method = "GET";  // "GET", "HEAD", "POST" or "DELETE"
  std::string url;
  std::string body;  // sent by a POST
  std::vector<std::pair<std::string, std::string>> headers;
  bool follow_redirects = true;
  long max_redirects = 10;
  // The whole exchange; none for transfers that may be long (a stalled one still ends).
  std::optional<std::chrono::milliseconds> deadline = std::chrono::seconds(20);
  // Bytes of the body kept; one more byte than this marks a body that went on.
  std::uint64_t body_limit = 64ull << 20;
};

struct HttpResponse {
  int status = 0;
  std::string url;  // the address that answered
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  bool body_cut = false;  // the body went on past the limit
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpFailure {
  std::string text;  // the transport's error text
  bool timed_out = false;
};

// An answer with any status, or the failure to get one. The call never leaves work behind:
// a deadline ends the transfer on this thread.
std::expected<HttpResponse, HttpFailure> http_send(const HttpRequest& request);

// An answer whose body is read as it arrives, never held whole in memory.
struct HttpStream {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::unique_ptr<release_mirror::Reader> body;
};

// Sends the request and waits for the answer's head; the transfer goes on while the body is
// read (a stalled one fails the read after 30 s without a byte). Redirects are not followed;
// `deadline` and `body_limit` are not used.
std::expected<HttpStream, HttpFailure> http_open(const HttpRequest& request);

}  // namespace corvane::downloads
