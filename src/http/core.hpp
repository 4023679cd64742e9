#pragma once

// The one HTTP core under every front end of the launcher (the download engine and the
// blocking client): one libcurl set-up, one CA rule, one status-line reader, one user agent.
// Every transfer of the process runs on one multi handle, driven by one network thread, so
// that all of them share one cache of connections, DNS answers and TLS sessions.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::http {

// "corvane-launcher/{version}" on every request.
std::string user_agent();

// How one request is sent.
struct Options {
  std::string url;
  std::string method = "GET";  // "GET", "HEAD", "POST" or "DELETE"
  // What a POST sends (its content type goes in `headers`).
  std::string body;
  // The proxy, already normalised (port_pack::net::normalize_proxy_url); none goes direct. The
  // environment's proxy variables are never read here: the front ends choose.
  std::optional<std::string> proxy;
  std::vector<std::string> headers;  // "Name: value"
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::seconds stall_timeout{30};  // no byte for this long ends the transfer
  std::optional<std::chrono::milliseconds> deadline;  // the whole exchange
  bool follow_redirects = false;  // at most max_redirects, and only to https
  long max_redirects = 10;
  // libcurl's receive buffer per transfer; 0 keeps its default (16 KiB). A long body in bigger
  // pieces costs fewer system calls and sink calls.
  std::size_t receive_buffer = 0;
};

// The head of the final answer. Interim (1xx) answers are dropped; so is a proxy's answer to
// CONNECT, which libcurl is told to keep to itself. Once complete it changes only when a new
// answer begins (a redirect that libcurl follows); trailers are not kept.
class Head {
 public:
  // One header line as libcurl hands it over (with or without its line end).
  void feed(std::string_view line);
  int status() const { return status_; }
  bool complete() const { return complete_; }
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  // The last value of a field, names compared without case.
  std::optional<std::string> field(std::string_view name) const;

 private:
  int status_ = 0;
  bool complete_ = false;
  std::vector<std::pair<std::string, std::string>> fields_;
};

// "404 Not Found"; the number alone for a status without a standard reason phrase.
std::string status_text(int status);

// The message with the proxy's user information (as in "user:password@") replaced by "***".
std::string scrub_credentials(std::string message, const std::optional<std::string>& proxy);

// One request on the network thread. Its buffers and handles exist only while it does. The
// sink runs on the network thread while the transfer's lock is held; the holder of the
// transfer reads what the sink stored after `drive` returned, or inside `locked`.
class Transfer {
 public:
  // What the body sink does with a piece.
  enum class Take { all, pause, stop };
  using Sink = std::function<Take(std::string_view piece)>;
  using Predicate = std::function<bool()>;

  explicit Transfer(const Options& options);
  // Waits until the network thread let go of the transfer; a reusable connection goes back to
  // the cache before this returns.
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Body pieces go to `sink` from now on (none holds them back), and a paused transfer goes on.
  // After it returns, the previous sink is never called again.
  void set_sink(Sink sink);
  // A transfer paused by its sink goes on.
  void resume();
  // Waits until `done` holds or the transfer ended; false when `stopped` said so first. Both
  // are asked with the transfer's lock held. Without `done` only the end wakes the caller, not
  // every body piece.
  bool drive(const Predicate& done, const Predicate& stopped = {});
  // Runs `work` with the transfer's lock held, when nothing else touches what the sink stores.
  void locked(const std::function<void()>& work);

  // Read it in a `drive` predicate or after `drive` saw it complete.
  const Head& head() const;
  bool finished() const;
  CURLcode result() const;
  // libcurl's text for a failure, without the proxy's credentials.
  std::string error_text() const;
  // The address that answered last (known once finished).
  std::string effective_url() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvane::http
