#pragma once

// The Microsoft half of the sign-in chain: the device-code grant, the token answers and their
// refusals, and the request plumbing (time-outs, proxy, size cap, unreachable texts) that the
// Xbox Live and game-services steps share.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "downloads/http_client.hpp"

namespace corvane::account {

// Reports a progress step by number (their texts: session.hpp).
using Progress = std::function<void(std::uint8_t step)>;
// Answers true once the player has cancelled.
using CancelCheck = std::function<bool()>;

// The application id: CORVANE_MSA_CLIENT_ID (else the built-in id), trimmed of white space;
// none when nothing is left (this build then has no Microsoft sign-in).
std::optional<std::string> msa_client_id();

inline constexpr const char* no_client_id_text =
    "This build of the launcher has no Microsoft sign-in (CORVANE_MSA_CLIENT_ID), so it can't start the game.";
inline constexpr const char* sign_in_expired_text = "Your Microsoft sign-in expired. Sign in again.";
inline constexpr const char* cancelled_text = "Sign-in cancelled.";
inline constexpr const char* code_expired_text = "The sign-in code expired. Start again.";

struct FormBody {
  std::vector<std::pair<std::string, std::string>> fields;
};
using RequestBody = std::variant<std::monostate, FormBody, nlohmann::ordered_json>;

struct ServiceAnswer {
  std::uint16_t status = 0;
  nlohmann::json body;  // null when unreadable or not JSON
};

// An answer as read: the body is JSON, else null (also when it went past the size cap).
ServiceAnswer service_answer(int status, std::string_view body, bool cut = false);

// A request on its own connection: 10 s to connect, 20 s for the whole exchange, the proxy
// chosen for the address, answers read up to 1 MiB.
downloads::HttpRequest http_request(std::string method, std::string address);
void with_bearer(downloads::HttpRequest& request, const std::string& token);
// Any HTTP status is an answer; only failing to reach the service is an error:
// "Could not reach {service}. Check your internet connection."
std::expected<ServiceAnswer, std::string> send_request(downloads::HttpRequest request, const RequestBody& body,
                                                       const std::string& service);

struct DeviceCode {
  std::string user_code;
  std::string verification_uri;
  std::string device_code;
  std::uint64_t interval = 5;  // seconds between polls, 1 to 60
  std::uint64_t expires_at = 0;  // Unix seconds
};

struct MicrosoftTokens {
  std::string access_token;
  std::string refresh_token;
};

std::expected<DeviceCode, std::string> request_device_code(const std::string& microsoft_base,
                                                           const std::string& client_id);

struct Pending {};
struct SlowDown {};
using PollOutcome = std::variant<Pending, SlowDown, MicrosoftTokens, std::string>;
PollOutcome poll_token_once(const std::string& microsoft_base, const std::string& client_id,
                            const std::string& device_code);

// Waits between polls on the process clock, asking `cancelled` before every 100 ms pause.
std::expected<MicrosoftTokens, std::string> poll_device_code(const std::string& microsoft_base,
                                                             const std::string& client_id, const DeviceCode& code,
                                                             const CancelCheck& cancelled);

// The device-code answer (its lifetime counted from now).
std::expected<DeviceCode, std::string> read_device_code(const ServiceAnswer& answer);
std::expected<MicrosoftTokens, std::string> read_token_answer(const ServiceAnswer& answer);
std::string oauth_error_text(const ServiceAnswer& answer);

// The refresh grant: new tokens for a stored refresh token.
std::expected<MicrosoftTokens, std::string> refresh_tokens(const std::string& microsoft_base,
                                                           const std::string& client_id,
                                                           const std::string& refresh_token);

// Unix seconds now and that plus `seconds`, saturating; before 1970 now counts as 0.
std::uint64_t unix_now();
std::uint64_t unix_after(std::uint64_t seconds);

}  // namespace corvane::account
