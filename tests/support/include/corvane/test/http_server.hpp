#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

enum class ETag { strong, weak, none };

// Something to do wrong with one answer.
struct Fault {
  int status = 0;                          // answer with this status and no body
  std::optional<std::string> retry_after;  // a Retry-After header (seconds or an HTTP date)
  std::optional<std::size_t> close_after;  // close the connection after this many body bytes
  std::size_t slow_chunk = 0;              // send the body in pieces of this size ...
  std::chrono::milliseconds slow_delay{0};  // ... with this pause before each
  std::optional<std::string> content_range;  // send this Content-Range instead of the right one
  bool ignore_range = false;                 // answer a range request with the whole file (200)
  std::map<std::string, std::string> headers;  // extra headers
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;
  httplib::Headers headers;
  std::string body;
  std::string header(const std::string& name) const;
};

// A local HTTP (or HTTPS) server on 127.0.0.1 for tests: static files with ETags and byte
// ranges, handlers, redirects, injected faults, and counters per path.
class TestServer {
 public:
  enum class Scheme { http, https };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit TestServer(Scheme scheme = Scheme::http);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const;                // "http://127.0.0.1:1234"
  std::string url(std::string_view path) const;  // base_url() + path

  // Serves `body` at `path` (GET and HEAD), with ranges; If-None-Match with the file's ETag
  // answers 304. Replacing a file changes its ETag.
  void add_file(const std::string& path, std::string body, ETag etag = ETag::strong,
                std::string content_type = "application/octet-stream");
  // Serves every file below `folder` under `prefix`.
  void add_folder(const std::string& prefix, const std::filesystem::path& folder, ETag etag = ETag::strong);
  void remove(const std::string& path);
  // A handler for any method at exactly this path.
  void add_handler(const std::string& method, const std::string& path, Handler handler);
  // A handler for any path that begins with `prefix`, when no exact one matches.
  void add_prefix_handler(const std::string& method, const std::string& prefix, Handler handler);
  // `from` answers `status` with Location `to` (relative or absolute, as given).
  void add_redirect(const std::string& from, const std::string& to, int status = 302);
  // /<name>/1 → /<name>/2 → … → /<name>/<hops> → target; gives the first path.
  std::string add_redirect_chain(const std::string& name, int hops, const std::string& target, bool absolute);

  // Faults queued for a path are used one per request, in order; a standing fault applies
  // to every request once the queue is empty.
  void push_fault(const std::string& path, Fault fault);
  void set_standing_fault(const std::string& path, std::optional<Fault> fault);

  // Counters.
  std::size_t requests(const std::string& path) const;
  std::size_t total_requests() const;
  std::size_t ranges_served(const std::string& path) const;  // 206 answers
  std::size_t max_concurrent(const std::string& path) const;
  std::size_t max_concurrent_total() const;
  std::vector<RecordedRequest> recorded(const std::string& path) const;
  // Client connections that carried a request.
  std::size_t connections() const;
  void reset_counters();

  // The ETag header a file is served with, empty for none.
  std::string etag(const std::string& path) const;

  // The test CA's certificate (PEM) that signs the HTTPS server's certificate.
  static std::filesystem::path ca_file();

 private:
  struct File {
    std::shared_ptr<const std::string> body;
    std::string etag;  // the header value, empty for none
    std::string content_type;
  };
  struct PathStats {
    std::size_t requests = 0;
    std::size_t ranges = 0;
    std::size_t active = 0;
    std::size_t max_active = 0;
    std::vector<RecordedRequest> recorded;
  };

  void dispatch(const httplib::Request& req, httplib::Response& res);
  void serve_file(const httplib::Request& req, httplib::Response& res, const File& file, const Fault& fault,
                  const std::string& path);
  std::optional<Fault> take_fault(const std::string& path);
  void finished(const std::string& path);

  Scheme scheme_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::map<std::string, File> files_;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::vector<std::pair<std::pair<std::string, std::string>, Handler>> prefix_handlers_;
  std::map<std::string, std::vector<Fault>> queued_;
  std::map<std::string, Fault> standing_;
  std::map<std::string, PathStats> stats_;
  std::size_t total_ = 0;
  std::size_t active_total_ = 0;
  std::size_t max_active_total_ = 0;
  std::set<std::pair<std::string, int>> connections_;  // address and port of each client
  unsigned generation_ = 0;
};

}  // namespace corvane::test
