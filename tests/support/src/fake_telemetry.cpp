#include "corvane/test/fake_telemetry.hpp"

#include <zstd.h>

namespace corvane::test {

namespace {

nlohmann::ordered_json decode_batch(const httplib::Request& req) {
  if (req.get_header_value("Content-Encoding") != "zstd") return "not zstd-encoded";
  const unsigned long long size = ZSTD_getFrameContentSize(req.body.data(), req.body.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > (64u << 20)) {
    return "not one zstd frame";
  }
  std::string plain(static_cast<std::size_t>(size), '\0');
  const std::size_t got = ZSTD_decompress(plain.data(), plain.size(), req.body.data(), req.body.size());
  if (ZSTD_isError(got) || got != plain.size()) return "not one zstd frame";
  try {
    return nlohmann::ordered_json::parse(plain);
  } catch (const nlohmann::json::exception&) {
    return "not JSON";
  }
}

}  // namespace

FakeTelemetry::FakeTelemetry() {
  server_.add_handler("POST", "/v1/batch", [this](const httplib::Request& req, httplib::Response& res) {
    auto batch = decode_batch(req);
    {
      std::lock_guard lock(mutex_);
      batches_.push_back(std::move(batch));
    }
    res.status = 200;
    res.set_content("{}", "application/json");
  });
}

void FakeTelemetry::use() { env_ = std::make_unique<ScopedEnv>("CORVANE_TELEMETRY_URL", server_.base_url()); }

std::vector<nlohmann::ordered_json> FakeTelemetry::batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

}  // namespace corvane::test
