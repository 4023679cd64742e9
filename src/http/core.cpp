#include "http/core.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "corvane/base/assert.hpp"
#include "corvane/base/test_hooks.hpp"
#include "corvane/base/text.hpp"
#include "corvane/version.hpp"

namespace corvane::http {
namespace {

void global_init() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  CORVANE_ASSERT(done, "libcurl could not start");
}

// Test builds trust the tests' own CA besides the system's roots; release builds only the latter.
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

std::string_view trim_line(std::string_view text) {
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

// The user information of a proxy address ("user:password"), which must never reach a message.
std::optional<std::string> proxy_credentials(const std::optional<std::string>& proxy) {
  if (!proxy) return std::nullopt;
  auto at = proxy->rfind('@');
  if (at == std::string::npos) return std::nullopt;
  auto sep = proxy->find("://");
  std::size_t start = sep == std::string::npos || sep > at ? 0 : sep + 3;
  if (at <= start) return std::nullopt;
  return proxy->substr(start, at - start);
}

}  // namespace

std::string user_agent() { return fmt::format("corvane-launcher/{}", corvane::version); }

// --- head -----------------------------------------------------------------------------------

void Head::feed(std::string_view raw) {
  std::string_view line = trim_line(raw);
  if (line.starts_with("HTTP/")) {
    // A new answer: after an interim one, or after a redirect that libcurl followed.
    fields_.clear();
    status_ = 0;
    complete_ = false;
    auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return;
    int value = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
      char c = line[i];
      if (c < '0' || c > '9') return;
      value = value * 10 + (c - '0');
    }
    if (line.size() > space + 4 && line[space + 4] != ' ') return;
    status_ = value;
  } else if (complete_) {
    // Trailers after the body: the head the caller reads stays as it was.
  } else if (line.empty()) {
    if (status_ >= 200) complete_ = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    fields_.emplace_back(std::string(line.substr(0, colon)), std::string(trim_line(line.substr(colon + 1))));
  }
}

std::optional<std::string> Head::field(std::string_view name) const {
  std::optional<std::string> found;
  const std::string wanted = text::ascii_lower(name);
  for (const auto& [key, value] : fields_)
    if (text::ascii_lower(key) == wanted) found = value;
  return found;
}

std::string status_text(int status) {
  const char* reason = reason_phrase(status);
  return reason ? fmt::format("{} {}", status, reason) : fmt::format("{}", status);
}

std::string scrub_credentials(std::string message, const std::optional<std::string>& proxy) {
  if (auto secret = proxy_credentials(proxy)) {
    for (auto at = message.find(*secret); at != std::string::npos; at = message.find(*secret, at + 3))
      message.replace(at, secret->size(), "***");
  }
  return message;
}

// --- transfer -------------------------------------------------------------------------------

struct Transfer::State {
  static constexpr std::size_t hold_limit = 64 * 1024;

  std::mutex mutex;
  std::condition_variable changed;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::optional<std::string> proxy;
  Head head;
  Sink sink;
  // The start of the body while there is no sink yet: a small answer then ends without a pause
  // and a resume.
  std::string held;
  bool paused = false;
  bool finished = false;
  bool released = false;  // the network thread let go of the handle
  bool wake_on_body = true;  // a waiter's predicate looks at what the sink stored
  CURLcode result = CURLE_OK;
  std::string effective_url;
  char errors[CURL_ERROR_SIZE] = {};

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* st = static_cast<State*>(self);
    std::lock_guard lock(st->mutex);
    st->head.feed(std::string_view(data, size * count));
    if (st->head.complete()) st->changed.notify_all();
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* st = static_cast<State*>(self);
    const std::size_t n = size * count;
    std::lock_guard lock(st->mutex);
    Take take = Take::pause;
    if (st->sink && st->held.empty()) {
      take = st->sink(std::string_view(data, n));
    } else if (!st->sink && st->held.size() + n <= hold_limit) {
      st->held.append(data, n);
      take = Take::all;
    }
    // Beyond that libcurl holds the body, so a fast server never lands it all in memory.
    if (st->wake_on_body || take != Take::all) st->changed.notify_all();
    switch (take) {
      case Take::all: return n;
      case Take::pause: st->paused = true; return CURL_WRITEFUNC_PAUSE;
      case Take::stop: return 0;
    }
    return 0;
  }
};

namespace {

// The network thread: one multi handle for every transfer of the process. Other threads hand
// it work through a queue and wake it; only this thread touches a handle once it is added.
class Network {
 public:
  static Network& get() {
    // Never destroyed: transfers may still end while the process does.
    static Network* network = new Network();
    return *network;
  }

  enum class Ask { add, resume, release };
  void post(Ask ask, std::shared_ptr<Transfer::State> state) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      // One wake-up per batch of asks: the thread takes all of them when it wakes.
      wake = asks_.empty();
      asks_.emplace_back(ask, std::move(state));
    }
    if (wake) curl_multi_wakeup(multi_);
  }

 private:
  Network() {
    global_init();
    multi_ = curl_multi_init();
    CORVANE_ASSERT(multi_, "libcurl could not make a multi handle");
    // Idle connections kept for reuse; the engine's host slots bound them per host.
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
    std::thread([this] { run(); }).detach();
  }

  void run() {
    std::deque<std::pair<Ask, std::shared_ptr<Transfer::State>>> asks;
    while (true) {
      {
        std::lock_guard lock(mutex_);
        asks.swap(asks_);
      }
      for (auto& [ask, st] : asks) handle(ask, st);
      asks.clear();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto it = active_.find(message->easy_handle);
        if (it == active_.end()) continue;
        finish(*it->second, message->data.result);
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  static void finish(Transfer::State& st, CURLcode result) {
    char* url = nullptr;
    curl_easy_getinfo(st.easy, CURLINFO_EFFECTIVE_URL, &url);
    std::lock_guard lock(st.mutex);
    st.finished = true;
    st.result = result;
    st.effective_url = url ? url : "";
    st.changed.notify_all();
  }

  void handle(Ask ask, const std::shared_ptr<Transfer::State>& st) {
    switch (ask) {
      case Ask::add:
        if (curl_multi_add_handle(multi_, st->easy) == CURLM_OK)
          active_.emplace(st->easy, st);
        else
          finish(*st, CURLE_FAILED_INIT);
        break;
      case Ask::resume: {
        bool go = false;
        {
          std::lock_guard lock(st->mutex);
          go = st->paused && !st->finished;
          st->paused = false;
        }
        // Hands over what libcurl held back, through the sink, on this thread.
        if (go && active_.contains(st->easy)) curl_easy_pause(st->easy, CURLPAUSE_CONT);
        break;
      }
      case Ask::release: {
        // A finished transfer's connection is already back in the cache; an unfinished one is closed.
        if (active_.erase(st->easy) > 0) curl_multi_remove_handle(multi_, st->easy);
        curl_easy_cleanup(st->easy);
        curl_slist_free_all(st->headers);
        std::lock_guard lock(st->mutex);
        st->easy = nullptr;
        st->headers = nullptr;
        st->released = true;
        st->changed.notify_all();
        break;
      }
    }
  }

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<std::pair<Ask, std::shared_ptr<Transfer::State>>> asks_;
  std::unordered_map<CURL*, std::shared_ptr<Transfer::State>> active_;  // network thread only
};

}  // namespace

Transfer::Transfer(const Options& options) : state_(std::make_shared<State>()) {
  auto& network = Network::get();
  State& st = *state_;
  st.proxy = options.proxy;
  st.easy = curl_easy_init();
  CORVANE_ASSERT(st.easy, "libcurl could not make a handle");

  CURL* h = st.easy;
  curl_easy_setopt(h, CURLOPT_URL, options.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent().c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  if (options.follow_redirects) {
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.max_redirects);
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  // A stall is a pause without any byte, not a limit on the whole transfer.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
  if (options.deadline) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.deadline->count()));
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  if (options.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (options.method == "DELETE") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
  if (options.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, options.body.c_str());
  }
  if (options.receive_buffer > 0) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(options.receive_buffer));
  // Only the given proxy: "" also stops libcurl from reading the environment's.
  curl_easy_setopt(h, CURLOPT_PROXY, st.proxy ? st.proxy->c_str() : "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  // A proxy's "200 Connection established" is not the server's answer.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, st.errors);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &State::on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &State::on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &st);
  if (const auto* roots = extra_roots()) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &add_extra_roots);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, roots);
  }
  for (const auto& header : options.headers) st.headers = curl_slist_append(st.headers, header.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, st.headers);
  network.post(Network::Ask::add, state_);
}

Transfer::~Transfer() {
  bool finished = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->sink = nullptr;
    finished = state_->finished;
  }
  Network::get().post(Network::Ask::release, state_);
  // A finished transfer's connection is back in the cache already; an unfinished one is closed
  // before this returns, so the caller's host slot never outlives it.
  if (finished) return;
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->released; });
}

void Transfer::set_sink(Sink sink) {
  {
    std::lock_guard lock(state_->mutex);
    state_->sink = std::move(sink);
  }
  resume();
}

void Transfer::resume() {
  {
    std::lock_guard lock(state_->mutex);
    // What arrived before the sink goes first, in order: until it is gone the network thread
    // pauses. A sink that refuses it refuses what follows too, which ends the transfer.
    if (state_->sink && !state_->held.empty()) {
      std::string held = std::move(state_->held);
      state_->held.clear();
      if (state_->sink(held) == Take::pause) state_->held = std::move(held);
    }
    if (!state_->paused || state_->finished || !state_->held.empty()) return;
  }
  Network::get().post(Network::Ask::resume, state_);
}

bool Transfer::drive(const Predicate& done, const Predicate& stopped) {
  constexpr std::chrono::milliseconds poll{25};  // how often a stop is looked at
  std::unique_lock lock(state_->mutex);
  state_->wake_on_body = static_cast<bool>(done);
  while (true) {
    if (state_->finished || (done && done())) return true;
    if (stopped && stopped()) return false;
    state_->changed.wait_for(lock, poll);
  }
}

void Transfer::locked(const std::function<void()>& work) {
  std::lock_guard lock(state_->mutex);
  work();
}

const Head& Transfer::head() const { return state_->head; }

bool Transfer::finished() const {
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

CURLcode Transfer::result() const {
  std::lock_guard lock(state_->mutex);
  return state_->result;
}

std::string Transfer::error_text() const {
  std::lock_guard lock(state_->mutex);
  std::string text = state_->errors[0] ? std::string(state_->errors) : std::string(curl_easy_strerror(state_->result));
  return scrub_credentials(std::move(text), state_->proxy);
}

std::string Transfer::effective_url() const {
  std::lock_guard lock(state_->mutex);
  return state_->effective_url;
}

}  // namespace corvane::http
