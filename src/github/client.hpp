#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "downloads/http_client.hpp"
#include "github/github_cache.hpp"
#include "release_mirror/release_mirror.hpp"

namespace corvane::github {

using Json = nlohmann::ordered_json;

// GitHub (or the mirror that was asked) says the thing does not exist.
struct Missing {};
using GithubAnswer = std::expected<std::variant<Json, Missing>, std::string>;

struct RequestFailure {
  enum class Kind { not_found, rate_limited, unexpected_304, text };
  Kind kind = Kind::text;
  std::string text;
};

inline constexpr std::chrono::seconds request_deadline{20};
inline constexpr std::uint64_t fresh_seconds = 300;

GithubAnswer github_get(std::string_view url);
GithubAnswer github_get_fresh(std::string_view url);
GithubAnswer github_get_with_mirror(std::string_view url, const std::filesystem::path& folder, std::uint64_t now,
                                    bool refresh);

std::filesystem::path github_cache_dir();
std::string github_cache_file_name(std::string_view url);
std::optional<github_cache::Kept> read_github_cache_entry(const std::filesystem::path& path, std::string_view url);
void save_github_cache_entry(const std::filesystem::path& path, std::string_view url, std::string_view etag,
                             const Json& body, std::uint64_t time, bool mirror);

// One request given up after the deadline; a status below 400 is the response.
std::expected<downloads::HttpResponse, RequestFailure> send_with_deadline(downloads::HttpRequest request,
                                                                       std::chrono::milliseconds deadline = request_deadline);
// The mirror's JSON GET, without following redirects.
std::expected<Json, RequestFailure> mirror_get_json(std::string_view url);
bool github_rate_limited(int status, const downloads::HttpResponse& answer);

// One GET of the launcher's HTTP client with the GitHub rules: the token (CORVANE_GITHUB_TOKEN)
// only to GitHub's API, three attempts for transport failures and answers of 500 or more
// (waits of 2 and 5 s), redirects followed (at most 5), the rate-limit sentence for the API.
// A response below 400, ApiMissing for 404, or a finished sentence. Bodies are capped.
struct ApiMissing {};
using ApiAnswer = std::expected<std::variant<downloads::HttpResponse, ApiMissing>, std::string>;
inline constexpr std::uint64_t api_body_limit = 256ull << 20;
ApiAnswer github_api_get(std::string_view url);
// The same; 404 is the error "{url} answered 404".
std::expected<downloads::HttpResponse, std::string> github_get_required(std::string_view url);
std::expected<std::string, std::string> http_get_body(std::string_view url);
// True for an address of GitHub's API (its root followed by "/").
bool is_api_url(std::string_view url);
// The Authorization header a request to `url` carries: only to GitHub's API.
std::optional<std::pair<std::string, std::string>> token_header_for(std::string_view url);

// A GitHub-shaped answer of the release mirror for the client's release list or one tag;
// none when the address is not one it answers.
std::optional<std::expected<nlohmann::ordered_json, RequestFailure>> mirror_release_answer(
    std::string_view url, std::string_view base, const std::vector<release_mirror::BuiltInRelease>& table);

}  // namespace corvane::github
