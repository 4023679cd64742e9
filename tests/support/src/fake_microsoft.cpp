#include "corvane/test/fake_microsoft.hpp"

#include <fmt/format.h>

namespace corvane::test {

namespace {

constexpr const char* msa_base = "/msa/consumers/oauth2/v2.0";

std::map<std::string, std::string> decode_form(const std::string& body) {
  httplib::Params params;
  httplib::detail::parse_query_text(body, params);
  return {params.begin(), params.end()};
}

}  // namespace

FakeMicrosoft::FakeMicrosoft() {
  profile_ = {{"id", profile_id},
              {"name", player_name},
              {"skins",
               nlohmann::json::array({{{"id", "s1"}, {"state", "INACTIVE"}, {"url", "http://textures.test/old"}},
                                      {{"id", "s2"},
                                       {"state", "ACTIVE"},
                                       {"url", "http://textures.test/skin"},
                                       {"variant", "SLIM"}}})},
              {"capes", nlohmann::json::array()}};
  for (auto service : {Service::device_code, Service::user_auth, Service::xsts, Service::launcher_login,
                       Service::login_with_xbox, Service::join}) {
    server_.add_handler("POST", path(service), [this, service](const httplib::Request& req, httplib::Response& res) {
      answer(service, req, res);
    });
  }
  server_.add_handler("POST", path(Service::device_token), [this](const httplib::Request& req, httplib::Response& res) {
    auto form = decode_form(req.body);
    answer(form["grant_type"] == "refresh_token" ? Service::refresh : Service::device_token, req, res);
  });
  server_.add_handler("GET", path(Service::profile), [this](const httplib::Request& req, httplib::Response& res) {
    answer(Service::profile, req, res);
  });
}

std::map<std::string, std::optional<std::string>> FakeMicrosoft::environment() const {
  return {{"CORVANE_MSA_MICROSOFT_ENDPOINT", server_.url(msa_base)},
          {"CORVANE_XBOX_USER_AUTH_URL", server_.url("/xbox/user/authenticate")},
          {"CORVANE_XBOX_XSTS_URL", server_.url("/xsts/xsts/authorize")},
          {"CORVANE_MINECRAFT_SERVICES_URL", server_.url("/services")},
          {"CORVANE_MOJANG_SESSION_URL", server_.url("/sessionserver")},
          {"CORVANE_MSA_CLIENT_ID", client_id}};
}

void FakeMicrosoft::use() {
  for (const auto& [name, value] : environment()) env_.push_back(std::make_unique<ScopedEnv>(name, value));
}

std::string FakeMicrosoft::path(Service service) const {
  switch (service) {
    case Service::device_code: return fmt::format("{}/devicecode", msa_base);
    case Service::device_token:
    case Service::refresh: return fmt::format("{}/token", msa_base);
    case Service::user_auth: return "/xbox/user/authenticate";
    case Service::xsts: return "/xsts/xsts/authorize";
    case Service::launcher_login: return "/services/launcher/login";
    case Service::login_with_xbox: return "/services/authentication/login_with_xbox";
    case Service::profile: return "/services/minecraft/profile";
    case Service::join: return "/sessionserver/session/minecraft/join";
  }
  return {};
}

std::size_t FakeMicrosoft::requests(Service service) const {
  if (service != Service::device_token && service != Service::refresh) return server_.requests(path(service));
  std::size_t n = 0;
  bool refresh = service == Service::refresh;
  for (const auto& request : server_.recorded(path(service)))
    if ((decode_form(request.body)["grant_type"] == "refresh_token") == refresh) ++n;
  return n;
}

std::vector<std::map<std::string, std::string>> FakeMicrosoft::forms(Service service) const {
  std::vector<std::map<std::string, std::string>> out;
  bool refresh = service == Service::refresh;
  for (const auto& request : server_.recorded(path(service))) {
    auto form = decode_form(request.body);
    if (service == Service::device_token || service == Service::refresh)
      if ((form["grant_type"] == "refresh_token") != refresh) continue;
    out.push_back(std::move(form));
  }
  return out;
}

std::vector<nlohmann::json> FakeMicrosoft::json_bodies(Service service) const {
  std::vector<nlohmann::json> out;
  for (const auto& request : server_.recorded(path(service)))
    out.push_back(nlohmann::json::parse(request.body, nullptr, false));
  return out;
}

void FakeMicrosoft::queue(Service service, Answer answer) {
  std::lock_guard lock(mutex_);
  queued_[service].push_back(std::move(answer));
}

FakeMicrosoft::Answer FakeMicrosoft::oauth_error(const std::string& code) {
  return {400, {{"error", code}, {"error_description", "refused by the fake"}}};
}

void FakeMicrosoft::set_device_code(std::optional<nlohmann::json> interval, std::optional<nlohmann::json> expires_in) {
  std::lock_guard lock(mutex_);
  interval_ = std::move(interval);
  expires_in_ = std::move(expires_in);
}

nlohmann::json& FakeMicrosoft::profile() { return profile_; }

std::vector<std::string> FakeMicrosoft::secrets() const {
  std::lock_guard lock(mutex_);
  return secrets_;
}

std::string FakeMicrosoft::last_refresh_token() const {
  std::lock_guard lock(mutex_);
  return last_refresh_;
}

std::string FakeMicrosoft::last_minecraft_token() const {
  std::lock_guard lock(mutex_);
  return last_minecraft_;
}

std::string FakeMicrosoft::mint(const std::string& kind) {
  std::string token = fmt::format("{}-{:04}-5ecret", kind, ++counter_);
  secrets_.push_back(token);
  return token;
}

void FakeMicrosoft::answer(Service service, const httplib::Request& req, httplib::Response& res) {
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    auto& queue = queued_[service];
    if (!queue.empty()) {
      answer = std::move(queue.front());
      queue.pop_front();
    } else {
      answer = default_answer(service, req);
    }
  }
  res.status = answer.status;
  if (!answer.body.is_null()) res.set_content(answer.body.dump(), "application/json");
}

FakeMicrosoft::Answer FakeMicrosoft::default_answer(Service service, const httplib::Request& req) {
  switch (service) {
    case Service::device_code: {
      nlohmann::json body = {{"user_code", user_code},
                             {"device_code", mint("device-code")},
                             {"verification_uri", "http://login.test/link"}};
      if (interval_) body["interval"] = *interval_;
      if (expires_in_) body["expires_in"] = *expires_in_;
      return {200, body};
    }
    case Service::device_token:
    case Service::refresh: {
      last_refresh_ = mint("msa-refresh");
      return {200,
              {{"token_type", "Bearer"},
               {"access_token", mint("msa-access")},
               {"refresh_token", last_refresh_},
               {"expires_in", 3600}}};
    }
    case Service::user_auth:
      return {200, {{"Token", mint("xbl-user")}, {"DisplayClaims", {{"xui", {{{"uhs", "4242"}}}}}}}};
    case Service::xsts:
      return {200, {{"Token", mint("xsts")}, {"DisplayClaims", {{"xui", {{{"uhs", "4242"}, {"xid", "2535400000000001"}}}}}}}};
    case Service::launcher_login:
    case Service::login_with_xbox:
      last_minecraft_ = mint("mc-access");
      return {200, {{"access_token", last_minecraft_}, {"expires_in", 86400}, {"token_type", "Bearer"}}};
    case Service::profile:
      if (req.get_header_value("Authorization").rfind("Bearer mc-access-", 0) != 0) return {401, nullptr};
      return {200, profile_};
    case Service::join: return {204, nullptr};
  }
  return {500, nullptr};
}

}  // namespace corvane::test
