#include "downloads/http.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include "corvane/base/assert.hpp"
#include "corvane/base/test_hooks.hpp"
#include "corvane/version.hpp"
#include "port_pack/net.hpp"

namespace corvane::downloads {
namespace {

void global_init() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

std::string user_agent() { return fmt::format("corvane-launcher/{}", corvane::version); }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 32 && u <= 126) || c == '\t';
  });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

std::string status_text(int status) {
  const char* reason = reason_phrase(status);
  return reason ? fmt::format("{} {}", status, reason) : fmt::format("{}", status);
}

// The user name and password of a proxy address, which must never reach a message.
std::optional<std::string> proxy_credentials(const std::optional<std::string>& proxy) {
  if (!proxy) return std::nullopt;
  auto at = proxy->rfind('@');
  if (at == std::string::npos) return std::nullopt;
  auto sep = proxy->find("://");
  std::size_t start = sep == std::string::npos || sep > at ? 0 : sep + 3;
  if (at <= start) return std::nullopt;
  return proxy->substr(start, at - start);
}

std::string scrub(std::string message, const std::optional<std::string>& proxy) {
  if (auto secret = proxy_credentials(proxy)) {
    for (auto at = message.find(*secret); at != std::string::npos; at = message.find(*secret, at + 3))
      message.replace(at, secret->size(), "***");
  }
  return message;
}

DownloadError transport_error(CURLcode code, const char* errbuf, const std::optional<std::string>& proxy) {
  std::string message = errbuf && *errbuf ? std::string(errbuf) : std::string(curl_easy_strerror(code));
  DownloadError error{scrub(std::move(message), proxy)};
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
  std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::transform(out.host.begin(), out.host.end(), out.host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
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

// Test builds trust the tests' own CA besides the system's roots.
std::vector<X509*> load_certificates(const std::filesystem::path& file) {
  std::vector<X509*> out;
  if (FILE* f = std::fopen(file.c_str(), "r")) {
    while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) out.push_back(cert);
    std::fclose(f);
  }
  return out;
}

CURLcode add_extra_roots(CURL*, void* ssl_ctx, void* data) {
  const auto* certs = static_cast<const std::vector<X509*>*>(data);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (X509* cert : *certs) X509_STORE_add_cert(store, cert);
  ERR_clear_error();  // a root already in the store is not a failure
  return CURLE_OK;
}

const std::vector<X509*>* extra_roots() {
  if constexpr (!test_hooks::enabled) return nullptr;
  auto file = test_hooks::extra_root_certificates();
  if (!file) return nullptr;
  static std::mutex mutex;
  static auto* cache = new std::map<std::filesystem::path, std::vector<X509*>>();  // lives for the process
  std::lock_guard lock(mutex);
  auto it = cache->find(*file);
  if (it == cache->end()) it = cache->emplace(*file, load_certificates(*file)).first;
  return &it->second;
}

}  // namespace

// --- client ---------------------------------------------------------------------------------

HttpClient::~HttpClient() {
  for (auto& h : idle_) {
    curl_easy_cleanup(h.easy);
    curl_multi_cleanup(h.multi);
  }
}

HttpClient::Handle HttpClient::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      Handle h = idle_.back();
      idle_.pop_back();
      return h;
    }
  }
  Handle h{curl_multi_init(), curl_easy_init()};
  CORVANE_ASSERT(h.multi && h.easy, "libcurl could not make a handle");
  curl_multi_setopt(h.multi, CURLMOPT_MAXCONNECTS, static_cast<long>(tuning_.per_host));
  return h;
}

void HttpClient::give(Handle handle) {
  std::lock_guard lock(mutex_);
  if (idle_.size() < tuning_.connections) {
    idle_.push_back(handle);
    return;
  }
  curl_easy_cleanup(handle.easy);
  curl_multi_cleanup(handle.multi);
}

std::string normalize_proxy_url(std::string_view proxy) {
  auto sep = proxy.find("://");
  if (sep == std::string_view::npos) return "http://" + std::string(proxy);
  auto scheme = proxy.substr(0, sep);
  if (scheme == "socks" || scheme == "socks5") return "socks5h://" + std::string(proxy.substr(sep + 3));
  return std::string(proxy);
}

std::expected<std::shared_ptr<HttpClient>, DownloadError> build_http_client(const DownloadTuning& tuning,
                                                                            std::optional<std::string> proxy) {
  global_init();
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
  State(const Stop& s) : stop(s) {}
  ~State() {
    if (handle.easy) {
      if (added) curl_multi_remove_handle(handle.multi, handle.easy);
      curl_easy_setopt(handle.easy, CURLOPT_HTTPHEADER, nullptr);
      client->give(handle);
    }
    curl_slist_free_all(request_headers);
    if (progress) progress->connections.fetch_sub(1);
    connection.reset();
    host.reset();
  }

  // Runs the transfer until `done` holds or it ends; false when stopped first.
  template <class Done>
  bool drive(Done done) {
    while (true) {
      int running = 0;
      curl_multi_perform(handle.multi, &running);
      int queued = 0;
      while (CURLMsg* m = curl_multi_info_read(handle.multi, &queued)) {
        if (m->msg == CURLMSG_DONE) {
          finished = true;
          result = m->data.result;
        }
      }
      if (done() || finished) return true;
      if (stop.raised()) return false;
      curl_multi_poll(handle.multi, nullptr, 0, static_cast<int>(poll_interval.count()), nullptr);
    }
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* st = static_cast<State*>(user);
    std::size_t n = size * count;
    std::string_view line = trim(std::string_view(data, n));
    if (line.starts_with("HTTP/")) {
      st->headers.clear();
      st->status = 0;
      auto space = line.find(' ');
      if (space != std::string_view::npos && line.size() >= space + 4) {
        int value = 0;
        for (std::size_t i = space + 1; i < space + 4; ++i) {
          char c = line[i];
          if (c < '0' || c > '9') return n;
          value = value * 10 + (c - '0');
        }
        st->status = value;
      }
    } else if (line.empty()) {
      if (st->status >= 200 || (st->status > 0 && st->status < 100)) st->headers_done = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      st->headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
    }
    return n;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* st = static_cast<State*>(user);
    std::size_t n = size * count;
    // Until the caller reads the body, curl holds it: otherwise a fast server would have the
    // whole body land in memory while the headers are looked at.
    if (!st->sink) {
      st->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (st->sink_error) return 0;
    if (auto error = (*st->sink)(std::string_view(data, n))) {
      st->sink_error = std::move(*error);
      return 0;
    }
    return n;
  }

  std::shared_ptr<HttpClient> client;
  HttpClient::Handle handle;
  bool added = false;
  std::optional<Permit> host;
  std::optional<Permit> connection;
  std::shared_ptr<DownloadProgress> progress;
  Stop stop;
  std::string url;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  bool headers_done = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  bool paused = false;
  const Sink* sink = nullptr;
  std::optional<DownloadError> sink_error;
  curl_slist* request_headers = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
};

Response::Response(std::unique_ptr<State> state) : state_(std::move(state)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

int Response::status() const { return state_->status; }
const std::string& Response::url() const { return state_->url; }

std::optional<std::string> Response::header(std::string_view name) const {
  std::optional<std::string> out;
  for (const auto& [key, value] : state_->headers)
    if (iequals(key, name)) out = value;
  return out;
}

std::expected<void, DownloadError> Response::read_body(const Sink& sink) {
  State& st = *state_;
  st.sink = &sink;
  if (st.paused) {
    st.paused = false;
    curl_easy_pause(st.handle.easy, CURLPAUSE_CONT);  // hands over what curl held back
  }
  if (!st.drive([] { return false; })) return std::unexpected(cancelled_error());
  if (st.sink_error) return std::unexpected(std::move(*st.sink_error));
  if (st.result != CURLE_OK) return std::unexpected(transport_error(st.result, st.errbuf, st.client->proxy()));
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
  auto scheme = port_pack::net::url_scheme(url);
  if (!scheme || port_pack::net::bypasses_proxy(url)) return std::nullopt;
  auto text = configured_proxy();
  if (!text) text = port_pack::net::proxy_from_env(*scheme);
  if (!text) return std::nullopt;
  return normalize_proxy_url(*text);
}

void configure(Response::State& st, const DownloadTuning& tuning, std::optional<ByteRange> range,
               const std::optional<std::string>& validator) {
  CURL* easy = st.handle.easy;
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, st.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent().c_str());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(tuning.connect_timeout.count() * 1000));
  // The read time-out is a pause without any byte, not a limit on the whole transfer.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(tuning.read_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(tuning.buffer));
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  // Our rules choose the proxy; curl must not read the environment's.
  const auto& proxy = st.client->proxy();
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, st.errbuf);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Response::State::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Response::State::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &st);
  if (const auto* roots = extra_roots()) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &add_extra_roots);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, roots);
  }
  st.request_headers = curl_slist_append(st.request_headers, "Accept-Encoding: identity");
  if (range)
    st.request_headers =
        curl_slist_append(st.request_headers, fmt::format("Range: bytes={}-{}", range->first, range->last).c_str());
  if (validator)
    st.request_headers = curl_slist_append(st.request_headers, fmt::format("If-Range: {}", *validator).c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, st.request_headers);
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
    st->handle = st->client->take();
    configure(*st, shared.tuning, range, validator);
    curl_multi_add_handle(st->handle.multi, st->handle.easy);
    st->added = true;

    if (!st->drive([&] { return st->headers_done; })) return std::unexpected(cancelled_error());
    if (!st->headers_done) {
      CURLcode code = st->result == CURLE_OK ? CURLE_GOT_NOTHING : st->result;
      return std::unexpected(transport_error(code, st->errbuf, st->client->proxy()));
    }

    const int status = st->status;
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
    DownloadError error{fmt::format("{} answered {}", display_url(url), status_text(status))};
    if (auto after = failed.header("Retry-After"); after && visible_ascii(*after))
      error.retry_after = parse_retry_after(*after, clock().wall_now());
    error.retryable = status == 408 || status == 429 || (status >= 500 && status <= 599);
    error.range_rejected = range.has_value() && (status == 416 || status == 400);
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
