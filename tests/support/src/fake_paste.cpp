#include "corvane/test/fake_paste.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace corvane::test {

FakePaste::FakePaste() {
  server_.add_handler("POST", "/1/log", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    last_body_ = req.body;
    if (refusal_) {
      res.set_content(*refusal_, "application/json");
      refusal_.reset();
      return;
    }
    nlohmann::json body;
    try {
      body = nlohmann::json::parse(req.body);
    } catch (const nlohmann::json::exception&) {
      res.status = 400;
      return;
    }
    if (req.get_header_value("Content-Type") != "application/json" || !body.is_object() || !body.contains("content") ||
        !body["content"].is_string()) {
      res.status = 400;
      return;
    }
    const std::string id = fmt::format("log{}", next_);
    const std::string token = fmt::format("secret-{}", next_);
    ++next_;
    logs_[id] = body["content"].get<std::string>();
    tokens_[id] = token;
    nlohmann::ordered_json answer = {{"success", true}, {"id", id}, {"url", server_.url("/" + id)}, {"token", token}};
    res.set_content(answer.dump(), "application/json");
  });
  server_.add_prefix_handler("DELETE", "/1/log/", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    constexpr std::string_view prefix = "/1/log/";
    if (!std::string_view(req.path).starts_with(prefix)) {
      res.status = 404;
      return;
    }
    const std::string id = req.path.substr(prefix.size());
    auto token = tokens_.find(id);
    if (token == tokens_.end()) {
      res.status = 404;
      return;
    }
    if (req.get_header_value("Authorization") != "Bearer " + token->second) {
      res.status = 403;
      return;
    }
    logs_.erase(id);
    tokens_.erase(token);
    res.set_content("{\"success\":true}", "application/json");
  });
}

void FakePaste::refuse_next(std::string answer) {
  std::lock_guard lock(mutex_);
  refusal_ = std::move(answer);
}

std::map<std::string, std::string> FakePaste::logs() const {
  std::lock_guard lock(mutex_);
  return logs_;
}

std::optional<std::string> FakePaste::last_body() const {
  std::lock_guard lock(mutex_);
  return last_body_;
}

std::string FakePaste::token_of(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(id);
  return it == tokens_.end() ? std::string() : it->second;
}

}  // namespace corvane::test
