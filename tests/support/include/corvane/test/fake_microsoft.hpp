#pragma once

// A stand-in on 127.0.0.1 for every service of the Microsoft sign-in: the device-code and token
// endpoints of the identity platform, Xbox Live user authentication, XSTS, the game services'
// two logins and the profile, and Mojang's session server. Each service answers from a queue
// of scripted answers first (one per request, in order) and then with its default success.
// Every token and code it hands out is unique and listed, so a test can look for leaks.

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::test {

class FakeMicrosoft {
 public:
  enum class Service {
    device_code,      // POST .../devicecode
    device_token,     // POST .../token with the device-code grant
    refresh,          // POST .../token with the refresh grant
    user_auth,        // Xbox Live user authentication
    xsts,             // XSTS authorisation
    launcher_login,   // the game services' first login route
    login_with_xbox,  // the second route
    profile,          // GET /minecraft/profile
    join,             // the session server's join
  };

  struct Answer {
    int status = 200;
    nlohmann::json body;  // null: an empty body
  };

  static constexpr const char* client_id = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  static constexpr const char* user_code = "FAKE-C0DE";
  static constexpr const char* player_name = "Fake_Player";
  // The profile id as the service sends it: hyphens and capitals.
  static constexpr const char* profile_id = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
  static constexpr const char* player_uuid = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

  FakeMicrosoft();

  TestServer& server() { return server_; }
  // CORVANE_MSA_MICROSOFT_ENDPOINT, the Xbox and game-services addresses, the session server and
  // CORVANE_MSA_CLIENT_ID pointed at this fake.
  std::map<std::string, std::optional<std::string>> environment() const;
  // Sets those variables for the life of the fake.
  void use();

  // The path each service answers at (for the server's counters and recorded requests).
  std::string path(Service service) const;
  std::size_t requests(Service service) const;
  // The decoded form fields or JSON body of each request to the service, in order.
  std::vector<std::map<std::string, std::string>> forms(Service service) const;
  std::vector<nlohmann::json> json_bodies(Service service) const;

  void queue(Service service, Answer answer);
  // {"error": code} with status 400, as the identity platform refuses.
  static Answer oauth_error(const std::string& code);
  // The device-code answer's interval and lifetime (none leaves the member out).
  void set_device_code(std::optional<nlohmann::json> interval, std::optional<nlohmann::json> expires_in);
  // The profile served by default (replace its name, skins or capes).
  nlohmann::json& profile();

  // Every token, code and refresh token handed out so far.
  std::vector<std::string> secrets() const;
  // The refresh token the last successful token answer gave.
  std::string last_refresh_token() const;
  std::string last_minecraft_token() const;

 private:
  void answer(Service service, const httplib::Request& req, httplib::Response& res);
  Answer default_answer(Service service, const httplib::Request& req);
  std::string mint(const std::string& kind);

  TestServer server_;
  mutable std::mutex mutex_;
  std::map<Service, std::deque<Answer>> queued_;
  std::optional<nlohmann::json> interval_ = 0;
  std::optional<nlohmann::json> expires_in_ = 900;
  nlohmann::json profile_;
  std::vector<std::string> secrets_;
  std::string last_refresh_;
  std::string last_minecraft_;
  unsigned counter_ = 0;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace corvane::test
