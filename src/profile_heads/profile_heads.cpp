#include "profile_heads/profile_heads.hpp"

#include <chrono>

#include "downloads/http_client.hpp"

namespace corvane::profile_heads {

std::optional<std::string> fetch_capped(std::string_view url, bool& failed) {
  failed = true;
  downloads::HttpRequest request;
  request.url = std::string(url);
  request.follow_redirects = true;
  request.max_redirects = 5;
  request.deadline = std::chrono::seconds(10);
  request.body_limit = body_cap;
  auto response = downloads::http_send(request);
  if (!response || response->status >= 400) return std::nullopt;
  // A picture cut at the cap would show as a broken head; a longer body is refused whole.
  // The client keeps one byte beyond the limit to show that the body went on.
  if (response->body_cut || response->body.size() > body_cap) return std::nullopt;
  failed = false;
  return std::move(response->body);
}

}  // namespace corvane::profile_heads
