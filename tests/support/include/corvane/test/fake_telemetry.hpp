#pragma once

// A stand-in for the telemetry collector on 127.0.0.1: takes zstd-compressed batches at
// /v1/batch and keeps each one's JSON. Statuses and dropped connections are queued as faults
// on its server.

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::test {

class FakeTelemetry {
 public:
  FakeTelemetry();

  TestServer& server() { return server_; }
  std::string base_url() const { return server_.base_url(); }
  // Points CORVANE_TELEMETRY_URL here for the life of the fake.
  void use();

  // The accepted batches' bodies, decompressed and parsed, in arrival order. A body that was
  // not one zstd frame of JSON is kept as a string saying so.
  std::vector<nlohmann::ordered_json> batches() const;
  // Requests that reached /v1/batch, faults included.
  std::size_t requests() const { return server_.requests("/v1/batch"); }

 private:
  TestServer server_;
  std::unique_ptr<ScopedEnv> env_;
  mutable std::mutex mutex_;
  std::vector<nlohmann::ordered_json> batches_;
};

}  // namespace corvane::test
