#include "backend/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "corvane/base/test_hooks.hpp"
#include "corvane/version.hpp"
#include "downloads/downloads.hpp"
#include "corvane/base/text.hpp"

namespace corvane::backend {

namespace {

struct Transfer {
  const HttpRequest* request;
  HttpResponse response;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->response.headers.clear();  // a new answer (after a redirect or an interim answer)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->response.headers.emplace_back(text::ascii_lower(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  auto room = t->request->body_limit + 1 - t->response.body.size();
  if (n > room) {
    t->response.body.append(data, static_cast<std::size_t>(room));
    t->response.body_cut = true;
    return 0;  // stops the transfer; what was kept is the answer
  }
  t->response.body.append(data, n);
  return n;
}

// What every request of this client carries: agent, proxy, limits, test roots and headers.
struct Setup {
  std::string agent = user_agent();
  std::optional<std::string> proxy;
  std::string ca_file;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers{nullptr, &curl_slist_free_all};
};

void global_init() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

void configure(CURL* h, const HttpRequest& request, Setup& setup, char* errors) {
  setup.proxy = downloads::proxy_for(request.url);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, setup.agent.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  if (request.deadline) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadline->count()));
  } else {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
  }
  // Proxies follow our own rules (settings, environment, NO_PROXY), never curl's.
  curl_easy_setopt(h, CURLOPT_PROXY, setup.proxy ? setup.proxy->c_str() : "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
  if (request.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if constexpr (test_hooks::enabled) {
    if (auto extra = test_hooks::extra_root_certificates()) {
      setup.ca_file = extra->string();
      curl_easy_setopt(h, CURLOPT_CAINFO, setup.ca_file.c_str());
    }
  }
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers)
    headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
  setup.headers.reset(headers);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
}

// A transfer driven by the reader: the body is handed out as it arrives, and the transfer
// is paused while more than a little is waiting to be read.
class StreamBody final : public release_mirror::Reader {
 public:
  StreamBody() : multi_((global_init(), curl_multi_init())), easy_(curl_easy_init()) {}
  ~StreamBody() override {
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
  }
  StreamBody(const StreamBody&) = delete;
  StreamBody& operator=(const StreamBody&) = delete;

  std::optional<HttpFailure> start(const HttpRequest& request) {
    if (!multi_ || !easy_) return HttpFailure{"could not start an HTTP request"};
    configure(easy_, request, setup_, errors_);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &StreamBody::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &StreamBody::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_multi_add_handle(multi_, easy_);
    pump([&] { return head_done_; });
    if (!head_done_) return HttpFailure{failure_text(), result_ == CURLE_OPERATION_TIMEDOUT};
    return std::nullopt;
  }

  int status() const { return status_; }
  std::vector<std::pair<std::string, std::string>> take_headers() { return std::move(headers_); }

  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    if (buffer.empty()) return 0;
    pump([&] { return at_ < waiting_.size(); });
    if (at_ < waiting_.size()) {
      std::size_t n = std::min(buffer.size(), waiting_.size() - at_);
      std::memcpy(buffer.data(), waiting_.data() + at_, n);
      at_ += n;
      if (at_ == waiting_.size()) waiting_.clear(), at_ = 0;
      return n;
    }
    if (result_ != CURLE_OK) return std::unexpected(failure_text());
    return 0;
  }

 private:
  static constexpr std::size_t high_water = 1u << 20;

  std::string failure_text() const {
    return errors_[0] ? std::string(errors_) : std::string(curl_easy_strerror(result_));
  }

  template <class Ready>
  void pump(Ready ready) {
    while (!ready() && !done_) {
      if (paused_) {
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
        if (ready()) break;
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE) {
          done_ = true;
          result_ = message->data.result;
        }
      }
      if (!ready() && !done_ && !paused_) curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
    if (done_ && result_ == CURLE_OK && status_ >= 200) head_done_ = true;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<StreamBody*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      self->headers_.clear();
      auto space = line.find(' ');
      self->status_ = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    } else if (line.empty()) {
      if (self->status_ >= 200) self->head_done_ = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      auto value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      self->headers_.emplace_back(text::ascii_lower(line.substr(0, colon)), std::string(value));
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<StreamBody*>(user);
    if (self->waiting_.size() - self->at_ >= high_water) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->waiting_.append(data, size * count);
    return size * count;
  }

  CURLM* multi_;
  CURL* easy_;
  Setup setup_;
  char errors_[CURL_ERROR_SIZE] = {};
  std::vector<std::pair<std::string, std::string>> headers_;
  int status_ = 0;
  bool head_done_ = false;
  bool done_ = false;
  bool paused_ = false;
  CURLcode result_ = CURLE_OK;
  std::string waiting_;
  std::size_t at_ = 0;
};

}  // namespace

std::expected<HttpStream, HttpFailure> http_open(const HttpRequest& request) {
  auto body = std::make_unique<StreamBody>();
  if (auto failure = body->start(request)) return std::unexpected(std::move(*failure));
  HttpStream stream;
  stream.status = body->status();
  stream.headers = body->take_headers();
  stream.body = std::move(body);
  return stream;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  std::optional<std::string> found;
  auto wanted = text::ascii_lower(name);
  for (const auto& [key, value] : headers)
    if (key == wanted) found = value;
  return found;
}

std::string user_agent() { return fmt::format("corvane-launcher/{}", corvane::version); }

std::expected<HttpResponse, HttpFailure> http_send(const HttpRequest& request) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return std::unexpected(HttpFailure{"could not start an HTTP request"});
  Transfer transfer{&request, {}};
  char errors[CURL_ERROR_SIZE] = {};
  CURL* h = easy.get();
  Setup setup;
  configure(h, request, setup, errors);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.response.body_cut))
    return std::unexpected(HttpFailure{errors[0] ? std::string(errors) : std::string(curl_easy_strerror(rc)),
                                       rc == CURLE_OPERATION_TIMEDOUT});
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  transfer.response.status = static_cast<int>(status);
  transfer.response.url = effective ? effective : request.url;
  return std::move(transfer.response);
}

}  // namespace corvane::backend
