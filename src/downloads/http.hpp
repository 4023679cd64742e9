#pragma once

// The engine's HTTP client: the settings of one proxy (or none) over the shared HTTP core,
// whose connection cache every request of the process uses.

#include <optional>
#include <string>

#include "downloads/internal.hpp"

namespace corvane::downloads {

class HttpClient {
 public:
  HttpClient(DownloadTuning tuning, std::optional<std::string> proxy) : tuning_(tuning), proxy_(std::move(proxy)) {}
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const DownloadTuning& tuning() const { return tuning_; }
  const std::optional<std::string>& proxy() const { return proxy_; }

 private:
  DownloadTuning tuning_;
  std::optional<std::string> proxy_;
};

}  // namespace corvane::downloads
