#pragma once

// The HTTP client of the engine, on libcurl: one client per proxy setting, each with a pool of
// idle connection handles that requests borrow.

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "downloads/internal.hpp"

namespace corvane::downloads {

class HttpClient {
 public:
  HttpClient(DownloadTuning tuning, std::optional<std::string> proxy) : tuning_(tuning), proxy_(std::move(proxy)) {}
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // A multi handle with one easy handle; the multi handle keeps the connections alive.
  struct Handle {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
  };
  Handle take();
  void give(Handle handle);

  const DownloadTuning& tuning() const { return tuning_; }
  const std::optional<std::string>& proxy() const { return proxy_; }

 private:
  DownloadTuning tuning_;
  std::optional<std::string> proxy_;
  std::mutex mutex_;
  std::vector<Handle> idle_;
};

}  // namespace corvane::downloads
