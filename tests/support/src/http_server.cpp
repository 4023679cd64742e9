#include "corvane/test/http_server.hpp"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

#include "corvane/base/digest.hpp"
#include "corvane/test/temp_home.hpp"
#include "test_ca.hpp"

namespace corvane::test {
namespace {

struct ByteRange {
  std::size_t first;
  std::size_t last;  // inclusive
};

enum class RangeAsk { none, ok, unsatisfiable };

// A single "bytes=" range; several ranges or a malformed header are answered with the whole file.
RangeAsk parse_range(const std::string& header, std::size_t size, ByteRange& out) {
  if (header.rfind("bytes=", 0) != 0) return RangeAsk::none;
  std::string spec = header.substr(6);
  if (spec.find(',') != std::string::npos) return RangeAsk::none;
  auto dash = spec.find('-');
  if (dash == std::string::npos) return RangeAsk::none;
  std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  try {
    if (a.empty()) {
      if (b.empty()) return RangeAsk::none;
      std::size_t suffix = std::stoull(b);
      if (suffix == 0 || size == 0) return RangeAsk::unsatisfiable;
      out = {size - std::min(suffix, size), size - 1};
      return RangeAsk::ok;
    }
    std::size_t first = std::stoull(a);
    std::size_t last = b.empty() ? size - 1 : std::stoull(b);
    if (first >= size) return RangeAsk::unsatisfiable;
    if (last < first) return RangeAsk::none;
    out = {first, std::min(last, size - 1)};
    return RangeAsk::ok;
  } catch (const std::exception&) {
    return RangeAsk::none;
  }
}

// Our side of each connection that clients hold open to `port`: the process's sockets bound
// to that port that have a peer (the listening socket has none).
std::vector<int> accepted_sockets(int port) {
  std::vector<int> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{}) continue;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port)
      continue;
    sockaddr_in peer{};
    length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) found.push_back(fd);
  }
  return found;
}

std::string make_etag(ETag kind, const std::string& body, unsigned generation) {
  if (kind == ETag::none) return {};
  std::string tag = fmt::format("\"{}-{}\"", digest::sha1_hex(body).substr(0, 16), generation);
  return kind == ETag::weak ? "W/" + tag : tag;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

TestServer::TestServer(Scheme scheme) : scheme_(scheme) {
  if (scheme == Scheme::https) {
    const auto& files = test_tls_files();
    server_ = std::make_unique<httplib::SSLServer>(files.server_cert.c_str(), files.server_key.c_str());
    // Code built with test hooks trusts this CA through the environment.
    ::setenv("CORVANE_TEST_CA_FILE", files.ca_cert.c_str(), 1);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Enough workers that tests of connection limits are limited by the client, not by us.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  server_->set_keep_alive_max_count(1000);
  // Idle connections are kept this long between requests; a stop does not wait for them.
  server_->set_keep_alive_timeout(1);
  server_->set_read_timeout(30, 0);
  server_->set_write_timeout(30, 0);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test server could not bind to 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  server_->stop();
  // Clients keep idle connections open, and the server's workers would wait out the
  // keep-alive time on each before the stop returns. Closing our side for reading ends
  // those waits at once.
  for (int fd : accepted_sockets(port_)) ::shutdown(fd, SHUT_RD);
  if (thread_.joinable()) thread_.join();
}

std::string TestServer::base_url() const {
  return fmt::format("{}://127.0.0.1:{}", scheme_ == Scheme::https ? "https" : "http", port_);
}

std::string TestServer::url(std::string_view path) const { return base_url() + std::string(path); }

void TestServer::add_file(const std::string& path, std::string body, ETag etag, std::string content_type) {
  std::lock_guard lock(mutex_);
  auto tag = make_etag(etag, body, ++generation_);
  files_[path] = File{std::make_shared<const std::string>(std::move(body)), std::move(tag), std::move(content_type)};
}

void TestServer::add_folder(const std::string& prefix, const std::filesystem::path& folder, ETag etag) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    auto relative = std::filesystem::relative(entry.path(), folder).generic_string();
    add_file(prefix + "/" + relative, read_file(entry.path()), etag);
  }
}

void TestServer::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  files_.erase(path);
  handlers_.erase({"GET", path});
}

void TestServer::add_handler(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[{method, path}] = std::move(handler);
}

void TestServer::add_prefix_handler(const std::string& method, const std::string& prefix, Handler handler) {
  std::lock_guard lock(mutex_);
  prefix_handlers_.push_back({{method, prefix}, std::move(handler)});
}

void TestServer::add_redirect(const std::string& from, const std::string& to, int status) {
  add_handler("GET", from, [to, status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_header("Location", to);
  });
}

std::string TestServer::add_redirect_chain(const std::string& name, int hops, const std::string& target,
                                           bool absolute) {
  auto hop_path = [&](int i) { return fmt::format("/{}/{}", name, i); };
  for (int i = 1; i <= hops; ++i) {
    std::string next = i == hops ? target : hop_path(i + 1);
    if (absolute && next.rfind("http", 0) != 0) next = url(next);
    add_redirect(hop_path(i), next);
  }
  return hop_path(1);
}

void TestServer::push_fault(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  queued_[path].push_back(std::move(fault));
}

void TestServer::set_standing_fault(const std::string& path, std::optional<Fault> fault) {
  std::lock_guard lock(mutex_);
  if (fault)
    standing_[path] = std::move(*fault);
  else
    standing_.erase(path);
}

std::optional<Fault> TestServer::take_fault(const std::string& path) {
  auto q = queued_.find(path);
  if (q != queued_.end() && !q->second.empty()) {
    Fault f = std::move(q->second.front());
    q->second.erase(q->second.begin());
    return f;
  }
  auto s = standing_.find(path);
  if (s != standing_.end()) return s->second;
  return std::nullopt;
}

std::size_t TestServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = stats_.find(path);
  return it == stats_.end() ? 0 : it->second.requests;
}

std::size_t TestServer::total_requests() const {
  std::lock_guard lock(mutex_);
  return total_;
}

std::size_t TestServer::ranges_served(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = stats_.find(path);
  return it == stats_.end() ? 0 : it->second.ranges;
}

std::size_t TestServer::max_concurrent(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = stats_.find(path);
  return it == stats_.end() ? 0 : it->second.max_active;
}

std::size_t TestServer::max_concurrent_total() const {
  std::lock_guard lock(mutex_);
  return max_active_total_;
}

std::vector<RecordedRequest> TestServer::recorded(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = stats_.find(path);
  return it == stats_.end() ? std::vector<RecordedRequest>{} : it->second.recorded;
}

void TestServer::reset_counters() {
  std::lock_guard lock(mutex_);
  for (auto& [path, stats] : stats_) {
    stats.requests = stats.ranges = stats.max_active = 0;
    stats.recorded.clear();
  }
  total_ = 0;
  max_active_total_ = active_total_;
  connections_.clear();
}

std::size_t TestServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

std::string TestServer::etag(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  return it == files_.end() ? std::string() : it->second.etag;
}

void TestServer::finished(const std::string& path) {
  std::lock_guard lock(mutex_);
  --stats_[path].active;
  --active_total_;
}

void TestServer::dispatch(const httplib::Request& req, httplib::Response& res) {
  const std::string path = req.path;
  std::optional<Fault> fault;
  std::optional<File> file;
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    auto& stats = stats_[path];
    ++stats.requests;
    ++total_;
    connections_.emplace(req.remote_addr, req.remote_port);
    stats.max_active = std::max(stats.max_active, ++stats.active);
    max_active_total_ = std::max(max_active_total_, ++active_total_);
    auto mark = req.target.find('?');
    std::string query = mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
    stats.recorded.push_back({req.method, path, query, req.headers, req.body});
    fault = take_fault(path);
    if (auto h = handlers_.find({req.method == "HEAD" ? "GET" : req.method, path}); h != handlers_.end())
      handler = h->second;
    else if (auto p = std::find_if(prefix_handlers_.begin(), prefix_handlers_.end(),
                                   [&](const auto& entry) {
                                     return entry.first.first == req.method && path.starts_with(entry.first.second);
                                   });
             p != prefix_handlers_.end())
      handler = p->second;
    else if (auto f = files_.find(path); f != files_.end() && (req.method == "GET" || req.method == "HEAD"))
      file = f->second;
  }
  // Until the body has been sent, this request counts as active.
  auto active = std::shared_ptr<void>(nullptr, [this, path](void*) { finished(path); });
  // httplib would cut the body to the asked range again; ranges are ours alone.
  const_cast<httplib::Request&>(req).ranges.clear();

  Fault f = fault.value_or(Fault{});
  for (const auto& [name, value] : f.headers) res.set_header(name, value);
  if (f.retry_after) res.set_header("Retry-After", *f.retry_after);
  if (f.status != 0) {
    res.status = f.status;
    res.set_content(fmt::format("injected status {}", f.status), "text/plain");
    return;
  }
  if (handler) {
    handler(req, res);
    return;
  }
  if (!file) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }

  const auto& body = file->body;
  std::size_t first = 0, size = body->size();
  ByteRange range{};
  RangeAsk ask = RangeAsk::none;
  if (req.has_header("Range") && !f.ignore_range) {
    ask = parse_range(req.get_header_value("Range"), body->size(), range);
    // If-Range names the version the client has; a weak or different tag gets the whole file.
    if (ask != RangeAsk::none && req.has_header("If-Range")) {
      auto if_range = req.get_header_value("If-Range");
      if (if_range.rfind("W/", 0) == 0 || file->etag.empty() || if_range != file->etag) ask = RangeAsk::none;
    }
  }
  if (!file->etag.empty()) res.set_header("ETag", file->etag);
  // A conditional GET naming the current version gets a bodiless 304.
  if (!file->etag.empty() && req.has_header("If-None-Match") && req.get_header_value("If-None-Match") == file->etag) {
    res.status = 304;
    return;
  }
  res.set_header("Accept-Ranges", "bytes");
  if (ask == RangeAsk::unsatisfiable) {
    res.status = 416;
    res.set_header("Content-Range", fmt::format("bytes */{}", body->size()));
    return;
  }
  if (ask == RangeAsk::ok) {
    first = range.first;
    size = range.last - range.first + 1;
    res.status = 206;
    res.set_header("Content-Range", f.content_range.value_or(fmt::format("bytes {}-{}/{}", range.first, range.last,
                                                                         body->size())));
    std::lock_guard lock(mutex_);
    ++stats_[path].ranges;
  } else {
    res.status = 200;
    if (f.content_range) res.set_header("Content-Range", *f.content_range);
  }

  const std::size_t limit = f.close_after.value_or(size);
  const std::size_t piece = f.slow_chunk ? f.slow_chunk : 256 * 1024;
  const auto delay = f.slow_delay;
  res.set_content_provider(
      size, file->content_type,
      [body, first, size, limit, piece, delay, active](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset >= limit) return false;  // hang up mid-body
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        std::size_t n = std::min({piece, size - offset, limit - offset});
        return sink.write(body->data() + first + offset, n);
      });
}

}  // namespace corvane::test

namespace corvane::test {
std::filesystem::path TestServer::ca_file() { return test_tls_files().ca_cert; }
}  // namespace corvane::test
