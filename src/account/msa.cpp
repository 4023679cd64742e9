#include "account/msa.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "account/clock.hpp"
#include "account/microsoft.hpp"
#include "corvane/base/text.hpp"

namespace corvane::account {

namespace {

// A placeholder of this build: the maker supplies the registered application id with each
// release (see the README). Set CORVANE_MSA_CLIENT_ID to use another one.
constexpr const char* built_in_client_id = "00000000-0000-0000-0000-000000000000";

constexpr std::uint64_t answer_limit = 1u << 20;
constexpr const char* scope = "XboxLive.signin offline_access";

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto encode = [](std::string_view value, std::string& out) {
    for (unsigned char c : value) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '~')
        out += static_cast<char>(c);
      else if (c == ' ')
        out += '+';
      else
        out += fmt::format("%{:02X}", c);
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    encode(name, out);
    out += '=';
    encode(value, out);
  }
  return out;
}

const std::string* text_member(const nlohmann::json& body, const char* name) {
  if (!body.is_object()) return nullptr;
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::optional<std::uint64_t> whole_number(const nlohmann::json& body, const char* name) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(name);
  if (it == body.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

std::string token_address(const std::string& base) { return base + "/token"; }

}  // namespace

std::uint64_t unix_now() {
  auto since = account_clock().wall_now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::uint64_t unix_after(std::uint64_t seconds) {
  auto now = unix_now();
  return now > std::numeric_limits<std::uint64_t>::max() - seconds ? std::numeric_limits<std::uint64_t>::max()
                                                                   : now + seconds;
}

std::optional<std::string> msa_client_id() {
  std::string id = built_in_client_id;
  if (const char* set = std::getenv("CORVANE_MSA_CLIENT_ID"); set && text::valid_utf8(set)) id = set;
  id = std::string(text::trim_white_space(id));
  if (id.empty()) return std::nullopt;
  return id;
}

downloads::HttpRequest http_request(std::string method, std::string address) {
  downloads::HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(address);
  request.follow_redirects = false;
  request.deadline = std::chrono::seconds(20);
  request.body_limit = answer_limit;
  return request;
}

void with_bearer(downloads::HttpRequest& request, const std::string& token) {
  request.headers.emplace_back("Authorization", "Bearer " + token);
}

std::expected<ServiceAnswer, std::string> send_request(downloads::HttpRequest request, const RequestBody& body,
                                                       const std::string& service) {
  if (const auto* form = std::get_if<FormBody>(&body)) {
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = form_encode(form->fields);
  } else if (const auto* json = std::get_if<nlohmann::ordered_json>(&body)) {
    request.headers.emplace_back("Accept", "application/json");
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = json->dump();
  }
  auto sent = downloads::http_send(request);
  // The transport's own text can carry the address (with a query) or a proxy: it is not shown.
  if (!sent) return std::unexpected(fmt::format("Could not reach {}. Check your internet connection.", service));
  return service_answer(sent->status, sent->body, sent->body_cut);
}

ServiceAnswer service_answer(int status, std::string_view body, bool cut) {
  ServiceAnswer answer;
  answer.status = static_cast<std::uint16_t>(status);
  // A body past the cap is cut, so it no longer parses and counts as unreadable.
  if (!cut) answer.body = nlohmann::json::parse(body, nullptr, false);
  if (answer.body.is_discarded()) answer.body = nullptr;
  return answer;
}

std::expected<DeviceCode, std::string> request_device_code(const std::string& microsoft_base,
                                                           const std::string& client_id) {
  auto answer = send_request(http_request("POST", microsoft_base + "/devicecode"),
                             FormBody{{{"client_id", client_id}, {"scope", scope}}}, "Microsoft");
  if (!answer) return std::unexpected(answer.error());
  return read_device_code(*answer);
}

std::expected<DeviceCode, std::string> read_device_code(const ServiceAnswer& answer) {
  const auto* user_code = text_member(answer.body, "user_code");
  const auto* device_code = text_member(answer.body, "device_code");
  if (answer.status != 200 || !user_code || !device_code) return std::unexpected(oauth_error_text(answer));
  DeviceCode code;
  code.user_code = *user_code;
  code.device_code = *device_code;
  const auto* uri = text_member(answer.body, "verification_uri");
  code.verification_uri = uri ? *uri : microsoft::device_login_page;
  if (auto interval = whole_number(answer.body, "interval"))
    code.interval = std::clamp<std::uint64_t>(*interval, 1, 60);
  else
    code.interval = 5;
  std::uint64_t lifetime = 900;
  if (auto expires = whole_number(answer.body, "expires_in")) lifetime = std::min<std::uint64_t>(*expires, 3600);
  code.expires_at = unix_after(lifetime);
  return code;
}

PollOutcome poll_token_once(const std::string& microsoft_base, const std::string& client_id,
                            const std::string& device_code) {
  auto answer = send_request(http_request("POST", token_address(microsoft_base)),
                             FormBody{{{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                       {"client_id", client_id},
                                       {"device_code", device_code}}},
                             "Microsoft");
  if (!answer) return answer.error();
  if (const auto* error = text_member(answer->body, "error")) {
    if (*error == "slow_down") return SlowDown{};
    if (*error == "authorization_pending") return Pending{};
  }
  auto tokens = read_token_answer(*answer);
  if (!tokens) return tokens.error();
  return std::move(*tokens);
}

std::expected<MicrosoftTokens, std::string> poll_device_code(const std::string& microsoft_base,
                                                             const std::string& client_id, const DeviceCode& code,
                                                             const CancelCheck& cancelled) {
  using namespace std::chrono;
  Clock& clock = account_clock();
  std::uint64_t interval = code.interval;
  for (;;) {
    const auto until = clock.now() + seconds(interval);
    for (;;) {
      if (cancelled && cancelled()) return std::unexpected(cancelled_text);
      auto now = clock.now();
      if (now >= until) break;
      clock.sleep_for(std::min<Clock::Duration>(milliseconds(100), until - now));
    }
    if (account_clock().wall_now().time_since_epoch().count() >= 0 && unix_now() > code.expires_at)
      return std::unexpected(code_expired_text);
    auto outcome = poll_token_once(microsoft_base, client_id, code.device_code);
    if (std::holds_alternative<SlowDown>(outcome)) {
      interval = std::min<std::uint64_t>(interval + 5, 60);
      continue;
    }
    if (std::holds_alternative<Pending>(outcome)) continue;
    if (auto* tokens = std::get_if<MicrosoftTokens>(&outcome)) return std::move(*tokens);
    return std::unexpected(std::get<std::string>(std::move(outcome)));
  }
}

std::expected<MicrosoftTokens, std::string> read_token_answer(const ServiceAnswer& answer) {
  const auto* access = text_member(answer.body, "access_token");
  const auto* refresh = text_member(answer.body, "refresh_token");
  if (answer.status != 200 || !access || !refresh) return std::unexpected(oauth_error_text(answer));
  return MicrosoftTokens{*access, *refresh};
}

std::string oauth_error_text(const ServiceAnswer& answer) {
  const auto* error = text_member(answer.body, "error");
  if (!error) return "Microsoft sign-in failed.";
  if (*error == "expired_token") return code_expired_text;
  if (*error == "invalid_grant") return sign_in_expired_text;
  if (*error == "invalid_client" || *error == "unauthorized_client")
    return "Microsoft refused this launcher's app registration (client ID).";
  if (*error == "bad_verification_code") return "The sign-in code was not recognised. Start again.";
  if (*error == "authorization_declined") return "Sign-in was declined in the browser.";
  return fmt::format("Microsoft sign-in failed ({}).", *error);
}

std::expected<MicrosoftTokens, std::string> refresh_tokens(const std::string& microsoft_base,
                                                           const std::string& client_id,
                                                           const std::string& refresh_token) {
  auto answer = send_request(http_request("POST", token_address(microsoft_base)),
                             FormBody{{{"grant_type", "refresh_token"},
                                       {"client_id", client_id},
                                       {"refresh_token", refresh_token},
                                       {"scope", scope}}},
                             "Microsoft");
  if (!answer) return std::unexpected(answer.error());
  return read_token_answer(*answer);
}

}  // namespace corvane::account
