#include "downloads/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "http/core.hpp"
#include "downloads/downloads.hpp"
#include "corvane/base/text.hpp"

namespace corvane::downloads {

namespace {

http::Options options_for(const HttpRequest& request) {
  http::Options o;
  o.url = request.url;
  o.method = request.method;
  o.body = request.body;
  o.proxy = proxy_for(request.url);
  for (const auto& [name, value] : request.headers) o.headers.push_back(fmt::format("{}: {}", name, value));
  o.connect_timeout = std::chrono::seconds(10);
  o.stall_timeout = std::chrono::seconds(30);
  o.deadline = request.deadline;
  o.follow_redirects = request.follow_redirects;
  o.max_redirects = request.max_redirects;
  return o;
}

std::vector<std::pair<std::string, std::string>> lower_case_fields(const http::Head& head) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(head.fields().size());
  for (const auto& [name, value] : head.fields()) out.emplace_back(text::ascii_lower(name), value);
  return out;
}

// A transfer driven by the reader: the body is handed out as it arrives, and the transfer is
// paused while more than a little is waiting to be read.
class StreamBody final : public release_mirror::Reader {
 public:
  explicit StreamBody(const HttpRequest& request) : transfer_([&] {
    auto o = options_for(request);
    o.follow_redirects = false;
    o.deadline.reset();
    return o;
  }()) {}

  std::optional<HttpFailure> start() {
    transfer_.drive([&] { return transfer_.head().complete(); });
    if (!transfer_.head().complete())
      return HttpFailure{transfer_.error_text(), transfer_.result() == CURLE_OPERATION_TIMEDOUT};
    transfer_.set_sink([this](std::string_view piece) {
      if (waiting_.size() - at_ >= high_water) return http::Transfer::Take::pause;
      waiting_.append(piece);
      return http::Transfer::Take::all;
    });
    return std::nullopt;
  }

  const http::Head& head() const { return transfer_.head(); }

  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    if (buffer.empty()) return 0;
    bool drained = false;
    transfer_.locked([&] { drained = at_ == waiting_.size(); });
    if (drained) transfer_.resume();
    transfer_.drive([&] { return at_ < waiting_.size(); });
    std::size_t n = 0;
    transfer_.locked([&] {
      n = std::min(buffer.size(), waiting_.size() - at_);
      std::memcpy(buffer.data(), waiting_.data() + at_, n);
      at_ += n;
      if (at_ == waiting_.size()) waiting_.clear(), at_ = 0;
    });
    if (n > 0) return n;
    if (transfer_.result() != CURLE_OK) return std::unexpected(transfer_.error_text());
    return 0;
  }

 private:
  static constexpr std::size_t high_water = 1u << 20;

  http::Transfer transfer_;
  std::string waiting_;
  std::size_t at_ = 0;
};

}  // namespace

std::expected<HttpStream, HttpFailure> http_open(const HttpRequest& request) {
  auto body = std::make_unique<StreamBody>(request);
  if (auto failure = body->start()) return std::unexpected(std::move(*failure));
  HttpStream stream;
  stream.status = body->head().status();
  stream.headers = lower_case_fields(body->head());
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

std::expected<HttpResponse, HttpFailure> http_send(const HttpRequest& request) {
  http::Transfer transfer(options_for(request));
  HttpResponse response;
  transfer.set_sink([&](std::string_view piece) {
    auto room = request.body_limit + 1 - response.body.size();
    if (piece.size() > room) {
      response.body.append(piece.substr(0, static_cast<std::size_t>(room)));
      response.body_cut = true;
      return http::Transfer::Take::stop;  // what was kept is the answer
    }
    response.body.append(piece);
    return http::Transfer::Take::all;
  });
  transfer.drive({});
  CURLcode rc = transfer.result();
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && response.body_cut))
    return std::unexpected(HttpFailure{transfer.error_text(), rc == CURLE_OPERATION_TIMEDOUT});
  response.status = transfer.head().status();
  response.headers = lower_case_fields(transfer.head());
  response.url = transfer.effective_url();
  if (response.url.empty()) response.url = request.url;
  return response;
}

}  // namespace corvane::downloads
