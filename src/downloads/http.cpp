#include "downloads/http.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "corvane/base/text.hpp"
#include "http/core.hpp"
#include "port_pack/net.hpp"

namespace corvane::downloads {
namespace {

bool visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 32 && u <= 126) || c == '\t';
  });
}

DownloadError transport_error(CURLcode code, std::string message) {
  DownloadError error{std::move(message)};
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_PROXY:
      error.retryable = true;
      break;
    default:
      break;
  }
  return error;
}

// Parsed with the URL parser; its message when it refuses.
struct ParsedUrl {
  std::string scheme;
  std::string host;
};
std::expected<ParsedUrl, std::string> parse_url(const std::string& text, unsigned flags = 0) {
  CURLU* url = curl_url();
  CURLUcode code = curl_url_set(url, CURLUPART_URL, text.c_str(), flags);
  if (code != CURLUE_OK) {
    curl_url_cleanup(url);
    return std::unexpected(std::string(curl_url_strerror(code)));
  }
  ParsedUrl out;
  char* part = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) out.scheme = part;
  curl_free(part);
  part = nullptr;
  if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) out.host = part;
  curl_free(part);
  curl_url_cleanup(url);
  out.scheme = text::ascii_lower(out.scheme);
  out.host = text::ascii_lower(out.host);
  return out;
}

std::expected<std::string, std::string> resolve(const std::string& base, const std::string& reference) {
  CURLU* url = curl_url();
  CURLUcode code = curl_url_set(url, CURLUPART_URL, base.c_str(), 0);
  if (code == CURLUE_OK) code = curl_url_set(url, CURLUPART_URL, reference.c_str(), 0);
  std::expected<std::string, std::string> out = std::unexpected(std::string());
  if (code != CURLUE_OK) {
    out = std::unexpected(std::string(curl_url_strerror(code)));
  } else {
    char* full = nullptr;
    code = curl_url_get(url, CURLUPART_URL, &full, 0);
    if (code == CURLUE_OK && full)
      out = std::string(full);
    else
      out = std::unexpected(std::string(curl_url_strerror(code)));
    curl_free(full);
  }
  curl_url_cleanup(url);
  return out;
}

}  // namespace

// --- client ---------------------------------------------------------------------------------

std::expected<std::shared_ptr<HttpClient>, DownloadError> build_http_client(const DownloadTuning& tuning,
                                                                            std::optional<std::string> proxy) {
  if (proxy) {
    auto parsed = parse_url(*proxy, CURLU_NON_SUPPORT_SCHEME);
    if (!parsed) return std::unexpected(DownloadError{parsed.error()});
    static constexpr std::string_view known[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    if (std::find(std::begin(known), std::end(known), parsed->scheme) == std::end(known))
      return std::unexpected(DownloadError{"Unsupported proxy scheme"});
  }
  return std::make_shared<HttpClient>(tuning, std::move(proxy));
}

std::expected<std::shared_ptr<HttpClient>, DownloadError> client_for_proxy(const DownloadEngine& engine,
                                                                           std::optional<std::string> proxy) {
  auto& shared = engine.shared();
  {
    std::lock_guard lock(shared.clients_mutex);
    if (!proxy) return shared.default_client;
    if (shared.proxied_client && shared.proxied_text == *proxy) return shared.proxied_client;
  }
  auto built = build_http_client(shared.tuning, proxy);
  if (!built) return std::unexpected(built.error());
  std::lock_guard lock(shared.clients_mutex);
  if (shared.proxied_client && shared.proxied_text == *proxy) return shared.proxied_client;
  shared.proxied_client = *built;
  shared.proxied_text = *proxy;
  return *built;
}

// --- responses ------------------------------------------------------------------------------

struct Response::State {
  explicit State(const Stop& s) : stop(s) {}
  ~State() {
    // The transfer goes first: its connection is back in the cache before the permits are.
    transfer.reset();
    if (progress) progress->connections.fetch_sub(1);
    connection.reset();
    host.reset();
  }

  bool stopped() const { return stop.raised(); }

  std::shared_ptr<HttpClient> client;
  std::optional<Permit> host;
  std::optional<Permit> connection;
  std::shared_ptr<DownloadProgress> progress;
  Stop stop;
  std::string url;
  std::unique_ptr<http::Transfer> transfer;
  std::optional<DownloadError> sink_error;
};

Response::Response(std::unique_ptr<State> state) : state_(std::move(state)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

int Response::status() const { return state_->transfer->head().status(); }
const std::string& Response::url() const { return state_->url; }

std::optional<std::string> Response::header(std::string_view name) const {
  return state_->transfer->head().field(name);
}

std::expected<void, DownloadError> Response::read_body(const Sink& sink) {
  State& st = *state_;
  auto& transfer = *st.transfer;
  transfer.set_sink([&](std::string_view piece) {
    if (st.sink_error) return http::Transfer::Take::stop;
    if (auto error = sink(piece)) {
      st.sink_error = std::move(*error);
      return http::Transfer::Take::stop;
    }
    return http::Transfer::Take::all;
  });
  bool ran = transfer.drive({}, [&] { return st.stopped(); });
  transfer.set_sink({});
  if (!ran) return std::unexpected(cancelled_error());
  if (st.sink_error) return std::unexpected(std::move(*st.sink_error));
  if (transfer.result() != CURLE_OK) return std::unexpected(transport_error(transfer.result(), transfer.error_text()));
  return {};
}

std::optional<std::string> strong_etag(const Response& response) {
  auto tag = response.header("ETag");
  if (!tag || tag->size() < 2 || !visible_ascii(*tag)) return std::nullopt;
  if (tag->front() != '"' || tag->back() != '"') return std::nullopt;
  return tag;
}

// --- requests -------------------------------------------------------------------------------

namespace {

std::shared_ptr<Semaphore> host_slots(EngineShared& shared, const std::string& host) {
  std::lock_guard lock(shared.hosts_mutex);
  auto& slot = shared.host_slots[host];
  if (!slot) slot = std::make_shared<Semaphore>(shared.tuning.per_host);
  return slot;
}

// The proxy of one hop: none for local and exempt hosts, else the settings' or the environment's.
std::optional<std::string> hop_proxy(const std::string& url) {
  auto text = chosen_proxy(url);
  if (!text) return std::nullopt;
  return port_pack::net::normalize_proxy_url(*text);
}

constexpr std::uint64_t large_range = 1u << 20;

http::Options request_options(const std::string& url, const HttpClient& client, std::optional<ByteRange> range,
                              const std::optional<std::string>& validator) {
  const auto& tuning = client.tuning();
  http::Options o;
  o.url = url;
  o.proxy = client.proxy();
  o.connect_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(tuning.connect_timeout);
  o.stall_timeout = tuning.read_timeout;
  o.headers.push_back("Accept-Encoding: identity");
  if (range) o.headers.push_back(fmt::format("Range: bytes={}-{}", range->first, range->last));
  // A segment of a large file is received in pieces of the write buffer's size; small files
  // keep libcurl's small buffer, so a batch of them costs little memory per transfer.
  if (range && range->last - range->first >= large_range) o.receive_buffer = tuning.buffer;
  if (validator) o.headers.push_back(fmt::format("If-Range: {}", *validator));
  return o;
}

}  // namespace

std::expected<Response, DownloadError> send_get(const DownloadEngine& engine, std::string_view url_text,
                                                std::optional<ByteRange> range, std::optional<std::string> validator,
                                                const Stop& stop) {
  auto& shared = engine.shared();
  std::string url(url_text);
  if (auto parsed = parse_url(url); !parsed) return std::unexpected(DownloadError{parsed.error()});

  for (int hops = 0;; ++hops) {
    if (hops > 10) return std::unexpected(DownloadError{"Too many redirects"});
    auto parsed = parse_url(url);
    if (!parsed) return std::unexpected(DownloadError{parsed.error()});
    if (parsed->host.empty()) return std::unexpected(DownloadError{"URL has no host"});

    auto st = std::make_unique<Response::State>(stop);
    st->url = url;
    st->host = take_permit(host_slots(shared, parsed->host), stop);
    if (!st->host) return std::unexpected(cancelled_error());
    st->connection = take_permit(shared.connection_slots, stop);
    if (!st->connection) return std::unexpected(cancelled_error());
    st->progress = engine.progress_record();
    st->progress->connections.fetch_add(1);

    auto client = client_for_proxy(engine, hop_proxy(url));
    if (!client) return std::unexpected(client.error());
    st->client = *client;
    st->transfer = std::make_unique<http::Transfer>(request_options(url, **client, range, validator));
    auto& transfer = *st->transfer;
    if (!transfer.drive([&] { return transfer.head().complete(); }, [&] { return st->stopped(); }))
      return std::unexpected(cancelled_error());
    if (!transfer.head().complete()) {
      CURLcode code = transfer.result() == CURLE_OK ? CURLE_GOT_NOTHING : transfer.result();
      return std::unexpected(transport_error(code, transfer.error_text()));
    }

    const int status = transfer.head().status();
    if (status >= 300 && status <= 399) {
      Response moved(std::move(st));
      auto location = moved.header("Location");
      if (!location || location->empty() || !visible_ascii(*location))
        return std::unexpected(DownloadError{"Redirect has no Location"});
      auto next = resolve(url, *location);
      if (!next) return std::unexpected(DownloadError{next.error()});
      auto target = parse_url(*next);
      if (!target) return std::unexpected(DownloadError{target.error()});
      // Never from https to plain http, nor to any scheme but ours.
      bool allowed = parsed->scheme == "https" ? target->scheme == "https"
                                               : (target->scheme == "http" || target->scheme == "https");
      if (!allowed) return std::unexpected(DownloadError{"Redirect target must use HTTPS"});
      url = std::move(*next);
      continue;  // `moved` releases its permits here, before the next hop takes its own
    }
    if (status >= 200 && status <= 299) return Response(std::move(st));

    Response failed(std::move(st));
    DownloadError error{fmt::format("{} answered {}", display_url(url), http::status_text(status))};
    if (auto after = failed.header("Retry-After"); after && visible_ascii(*after))
      error.retry_after = parse_retry_after(*after, clock().wall_now());
    error.retryable = status == 408 || status == 429 || (status >= 500 && status <= 599);
    error.range_rejected = range.has_value() && (status == 416 || status == 400);
    error.status = status;
    return std::unexpected(std::move(error));
  }
}

std::expected<Response, DownloadError> send_get(const DownloadEngine& engine, std::string_view url,
                                                std::optional<ByteRange> range, std::optional<std::string> validator,
                                                const std::atomic<bool>& cancel) {
  return send_get(engine, url, range, std::move(validator), Stop(cancel));
}

// --- waits ----------------------------------------------------------------------------------

std::chrono::milliseconds parse_retry_after(std::string_view text, Clock::WallTime now) {
  using std::chrono::milliseconds;
  constexpr milliseconds cap{60000};
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // Anything longer than the cap is the cap; overflowing numbers too.
    if (digits.size() > 6) return cap;
    return std::min(milliseconds(std::stoll(std::string(digits)) * 1000), cap);
  }
  std::string date(text);
  time_t when = curl_getdate(date.c_str(), nullptr);
  if (when == -1) return milliseconds(0);
  // Compared in whole seconds first: a date outside the clock's range (before 1678, after
  // 2262) must not reach the conversion, where it would overflow.
  const auto now_seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  if (when < now_seconds) return milliseconds(0);
  if (when - now_seconds > 61) return cap;
  auto at = std::chrono::system_clock::from_time_t(when);
  if (at <= now) return milliseconds(0);
  return std::min(std::chrono::duration_cast<milliseconds>(at - now), cap);
}

std::chrono::milliseconds retry_delay(std::uint32_t attempt, std::chrono::milliseconds retry_after,
                                      std::uint64_t random) {
  using std::chrono::milliseconds;
  std::uint64_t backoff = random % 251 + (250ull << std::min<std::uint32_t>(attempt, 7));
  backoff = std::min<std::uint64_t>(backoff, 30000);
  milliseconds server = std::clamp(retry_after, milliseconds(0), milliseconds(60000));
  return std::max(milliseconds(static_cast<std::int64_t>(backoff)), server);
}

bool retry_wait(const DownloadEngine& engine, std::uint32_t attempt, std::chrono::milliseconds retry_after,
                const Stop& stop) {
  engine.progress().retries.fetch_add(1);
  auto wait = retry_delay(attempt, retry_after, os_random());
  // Slept in short pieces so that a cancel ends the wait at once.
  auto& c = clock();
  const auto deadline = c.now() + wait;
  while (true) {
    if (stop.raised()) return false;
    auto now = c.now();
    if (now >= deadline) return true;
    c.sleep_for(std::min<Clock::Duration>(poll_interval, deadline - now));
  }
}

bool retry_wait(const DownloadEngine& engine, std::uint32_t attempt, std::chrono::milliseconds retry_after,
                const std::atomic<bool>& cancel) {
  return retry_wait(engine, attempt, retry_after, Stop(cancel));
}

}  // namespace corvane::downloads
