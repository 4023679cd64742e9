#include "github/client.hpp"

#include "downloads/download_retry.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "backend/endpoints.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/base/text.hpp"
#include "mirror_catalog/catalog_answers.hpp"
#include "mirror_catalog/lookups.hpp"
#include "mirror_catalog/mirror_get.hpp"
#include "mirror_catalog/state.hpp"
#include "nightly/nightly.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::github {

namespace {

using Kind = RequestFailure::Kind;

RequestFailure text_failure(std::string text) { return {Kind::text, std::move(text)}; }

std::uint64_t unix_now() {
  auto since = clock().wall_now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::expected<Json, std::string> parse_json(const std::string& body) {
  try {
    return Json::parse(body);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

bool release_mirror_open() {
  return endpoints::release_mirror_override() &&
         mirror_catalog::probe_gate(clock().now(), false) == mirror_catalog::GateAnswer::open;
}

}  // namespace

bool is_api_url(std::string_view url) {
  const std::string root = endpoints::url(endpoints::github_api) + "/";
  return url.starts_with(root);
}

std::optional<std::pair<std::string, std::string>> token_header_for(std::string_view url) {
  // The token is GitHub's API's alone: never the site, the raw files, downloads or a mirror.
  if (!is_api_url(url)) return std::nullopt;
  const char* token = std::getenv("CORVANE_GITHUB_TOKEN");
  if (!token || !*token || !text::valid_utf8(token)) return std::nullopt;
  return std::pair<std::string, std::string>("Authorization", std::string("Bearer ") + token);
}

ApiAnswer github_api_get(std::string_view url) {
  struct Attempt {
    downloads::HttpRequest request;
    std::expected<downloads::HttpResponse, downloads::HttpFailure> send() const {
      return downloads::http_send(request);
    }
  };
  Attempt attempt;
  attempt.request.url = std::string(url);
  attempt.request.max_redirects = 5;
  attempt.request.deadline = std::nullopt;
  attempt.request.body_limit = api_body_limit;
  if (auto token = token_header_for(url)) attempt.request.headers.push_back(std::move(*token));
  using Outcome = std::expected<downloads::HttpResponse, downloads::HttpFailure>;
  auto answer = download_retry::send_with_retry(
      attempt,
      [](const Outcome& o) {
        if (!o) return download_retry::OutcomeKind::transport_failure;
        return o->status >= 400 ? download_retry::OutcomeKind::status_failure : download_retry::OutcomeKind::response;
      },
      [](const Outcome& o) { return o ? o->status : 0; });
  if (!answer) return std::unexpected("No connection: " + answer.error().text);
  if (answer->status == 404) return ApiMissing{};
  if (answer->status >= 400) {
    if (is_api_url(url) && github_rate_limited(answer->status, *answer))
      return std::unexpected(std::string("GitHub's rate limit was reached. Try again in a few minutes."));
    return std::unexpected(fmt::format("{} answered {}", url, answer->status));
  }
  if (answer->body_cut) return std::unexpected(fmt::format("{} is larger than {} bytes", url, api_body_limit));
  return std::move(*answer);
}

std::expected<downloads::HttpResponse, std::string> github_get_required(std::string_view url) {
  auto answer = github_api_get(url);
  if (!answer) return std::unexpected(answer.error());
  if (std::holds_alternative<ApiMissing>(*answer)) return std::unexpected(fmt::format("{} answered 404", url));
  return std::move(std::get<downloads::HttpResponse>(*answer));
}

std::expected<std::string, std::string> http_get_body(std::string_view url) {
  auto answer = github_get_required(url);
  if (!answer) return std::unexpected(answer.error());
  return std::move(answer->body);
}

bool github_rate_limited(int status, const downloads::HttpResponse& answer) {
  if (status == 429) return true;
  if (status != 403) return false;
  return answer.header("x-ratelimit-remaining") == "0" || answer.header("retry-after").has_value();
}

std::expected<downloads::HttpResponse, RequestFailure> send_with_deadline(downloads::HttpRequest request,
                                                                       std::chrono::milliseconds deadline) {
  request.deadline = deadline;
  auto answer = downloads::http_send(request);
  if (!answer) {
    if (answer.error().timed_out)
      return std::unexpected(text_failure(fmt::format("No connection: {} didn't answer within {} s", request.url,
                                                      std::chrono::duration_cast<std::chrono::seconds>(deadline).count())));
    return std::unexpected(text_failure("No connection: " + answer.error().text));
  }
  int status = answer->status;
  if (status >= 400) {
    if (status == 429) return std::unexpected(RequestFailure{Kind::rate_limited, {}});
    if (status == 404) return std::unexpected(RequestFailure{Kind::not_found, {}});
    if (status == 403 && github_rate_limited(status, *answer)) return std::unexpected(RequestFailure{Kind::rate_limited, {}});
    return std::unexpected(text_failure(fmt::format("{} answered {}", request.url, status)));
  }
  return std::move(*answer);
}

std::expected<Json, RequestFailure> mirror_get_json(std::string_view url) {
  downloads::HttpRequest request;
  request.url = std::string(url);
  request.follow_redirects = false;
  auto answer = send_with_deadline(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  if (answer->status >= 300 && answer->status <= 399)
    return std::unexpected(
        text_failure(fmt::format("{} answered with a redirect, which Corvane's mirror never sends: refused", url)));
  auto json = parse_json(answer->body);
  if (!json) return std::unexpected(text_failure(json.error()));
  return std::move(*json);
}

std::filesystem::path github_cache_dir() { return github_cache::store_folder(); }
std::string github_cache_file_name(std::string_view url) { return github_cache::entry_file_name(url); }
std::optional<github_cache::Kept> read_github_cache_entry(const std::filesystem::path& path, std::string_view url) {
  return github_cache::read_entry(path, url);
}

void save_github_cache_entry(const std::filesystem::path& path, std::string_view url, std::string_view etag,
                             const Json& body, std::uint64_t time, bool mirror) {
  save_answer_at(path, {std::string(url), std::string(etag), time, body, mirror});
}

GithubAnswer github_get(std::string_view url) { return github_get_with_mirror(url, github_cache_dir(), unix_now(), false); }
GithubAnswer github_get_fresh(std::string_view url) {
  return github_get_with_mirror(url, github_cache_dir(), unix_now(), true);
}

GithubAnswer github_get_with_mirror(std::string_view url, const std::filesystem::path& folder, std::uint64_t now,
                                    bool refresh) {
  const auto path = folder / github_cache_file_name(url);
  auto kept = read_github_cache_entry(path, url);
  if (kept && kept->mirror) {
    std::optional<Json> fresh;
    if (release_mirror_open()) fresh = mirror_catalog::refresh_mirrored_answer(kept->body);
    if (fresh)
      kept->body = std::move(*fresh);
    else
      kept.reset();
  }
  if (!refresh && kept && kept->saved <= now && now - kept->saved < fresh_seconds) return kept->body;

  downloads::HttpRequest request;
  request.url = std::string(url);
  if (auto token = token_header_for(url)) request.headers.push_back(std::move(*token));
  if (kept && !kept->etag.empty()) request.headers.emplace_back("If-None-Match", kept->etag);

  std::optional<RequestFailure> github_failure;
  if (auto answer = send_with_deadline(request); !answer) {
    github_failure = answer.error();
  } else if (answer->status == 304) {
    if (kept) {
      save_github_cache_entry(path, url, kept->etag, kept->body, now, kept->mirror);
      return kept->body;
    }
    github_failure = text_failure("GitHub answered 304 without a saved copy");
  } else {
    auto json = parse_json(answer->body);
    if (json) {
      save_github_cache_entry(path, url, answer->header("etag").value_or(""), *json, now, false);
      return std::move(*json);
    }
    github_failure = text_failure(json.error());
  }

  std::string github_text;
  switch (github_failure->kind) {
    case Kind::not_found: github_text = "GitHub doesn't show Corvane's repository"; break;
    case Kind::rate_limited: github_text = "GitHub's rate limit was reached for your network"; break;
    default: github_text = github_failure->text;
  }
  const auto client_prefix = maker::client_api_prefix();
  const bool client_url = url.starts_with(client_prefix);

  std::optional<std::expected<Json, RequestFailure>> mirror_outcome;
  bool from_release_mirror = false;
  if ((github_failure->kind == Kind::not_found || github_failure->kind == Kind::rate_limited) && client_url) {
    auto base = endpoints::release_mirror_override();
    if (base && release_mirror_open()) {
      if (auto answer = mirror_release_answer(url, *base, release_mirror::built_in_releases())) {
        if (*answer) {
          auto loaded = mirror_catalog::load_catalog();
          const mirror_catalog::LoadedCatalog* catalog = loaded && *loaded ? loaded->get() : nullptr;
          **answer = mirror_catalog::merge_into_github_answer(url, std::move(**answer), catalog);
        }
        mirror_outcome = std::move(*answer);
        from_release_mirror = true;
      }
    }
  }
  if (github_failure->kind == Kind::not_found && !mirror_outcome) return Missing{};

  if (!mirror_outcome && client_url) {
    std::string base = endpoints::value_as_set(endpoints::github_mirror);
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!base.empty()) {
      auto api_root = endpoints::url(endpoints::github_api);
      downloads::HttpRequest plain;
      plain.url = base + std::string(url.substr(api_root.size()));
      auto answer = send_with_deadline(plain);
      if (!answer) {
        mirror_outcome = std::unexpected(answer.error());
      } else if (answer->status == 304) {
        mirror_outcome = std::unexpected(RequestFailure{Kind::unexpected_304, {}});
      } else if (auto json = parse_json(answer->body)) {
        mirror_outcome = std::move(*json);
      } else {
        mirror_outcome = std::unexpected(text_failure(json.error()));
      }
    }
  }

  std::optional<std::string> mirror_text;
  if (mirror_outcome) {
    if (*mirror_outcome) {
      save_github_cache_entry(path, url, "", **mirror_outcome, now, from_release_mirror);
      return std::move(**mirror_outcome);
    }
    switch (mirror_outcome->error().kind) {
      case Kind::not_found: return Missing{};
      case Kind::rate_limited: mirror_text = "too many requests from this network"; break;
      case Kind::unexpected_304: mirror_text = "an unexpected 304"; break;
      case Kind::text: mirror_text = mirror_outcome->error().text; break;
    }
  }
  if (!refresh && kept) return kept->body;
  if (!mirror_text) return std::unexpected(github_text);
  return std::unexpected(fmt::format(
      "{}, and Corvane's mirror of GitHub couldn't help either ({}). Try again in a few minutes.", github_text,
      *mirror_text));
}

std::optional<std::expected<nlohmann::ordered_json, RequestFailure>> mirror_release_answer(
    std::string_view url, std::string_view base, const std::vector<release_mirror::BuiltInRelease>& table) {
  using Json = nlohmann::ordered_json;
  const auto releases = maker::client_api_prefix() + "releases";
  if (!url.starts_with(releases)) return std::nullopt;
  auto rest = url.substr(releases.size());
  std::optional<std::string> tag;
  if (rest.starts_with("/tags/")) {
    auto name = rest.substr(6);
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('?') != std::string_view::npos)
      return std::nullopt;
    tag = std::string(name);
  } else if (rest.empty() || rest.starts_with("?")) {
    // Only the first page has entries; the mirror lists every release on it.
    for (auto query = rest.empty() ? std::string_view{} : rest.substr(1); !query.empty();) {
      auto amp = query.find('&');
      auto parameter = query.substr(0, amp);
      if (parameter.starts_with("page=") && parameter != "page=1") return Json::array();
      query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    }
  } else {
    return std::nullopt;
  }
  auto listed = mirror_get_json(fmt::format("{}/releases.json", base));
  if (!listed) {
    if (listed.error().kind == RequestFailure::Kind::not_found)
      return std::unexpected(RequestFailure{RequestFailure::Kind::text,
                                                       fmt::format("{}/releases.json answered 404", base)});
    return std::unexpected(listed.error());
  }
  Json pinned = Json::array();
  if (listed->is_array())
    for (const auto& object : *listed)
      if (auto entry = nightly::read_release_entry(object, table)) pinned.push_back(std::move(*entry));
  if (!tag) return pinned;
  for (const auto& object : pinned)
    if (object["tag_name"] == *tag) return object;
  return std::unexpected(RequestFailure{RequestFailure::Kind::not_found, {}});
}

}  // namespace corvane::github
