#include "game_log/game_log.hpp"

#include <fmt/format.h>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "account/accounts_file.hpp"
#include "backend/crash_report.hpp"
#include "backend/endpoints.hpp"
#include "corvane/base/text.hpp"
#include "downloads/http_client.hpp"

namespace corvane::game_log {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view player_mark = "<player>";
constexpr std::string_view redacted = "<redacted>";

// Unicode letter classes and case come from the C library's UTF-8 tables, never from the
// user's locale, so masking does not depend on how the launcher was started.
locale_t unicode_locale() {
  static locale_t loc = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

char32_t lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (locale_t loc = unicode_locale()) return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), loc));
  return c;
}

bool word_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  // Without the tables every other script counts as letters: a name is then masked less
  // often inside words, never more often.
  if (locale_t loc = unicode_locale()) return ::iswalnum_l(static_cast<wint_t>(c), loc) != 0;
  return true;
}

std::string lower_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto step = corvane::text::decode_utf8(text);
    if (step.valid)
      corvane::text::append_utf8(out, lower(step.code_point));
    else
      out.append(text.substr(0, step.length));
    text.remove_prefix(step.length);
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  while (!text.empty()) {
    text.remove_prefix(corvane::text::decode_utf8(text).length);
    ++n;
  }
  return n;
}

// The character that ends at `end` (exclusive), decoded backwards.
std::optional<char32_t> char_before(std::string_view text, std::size_t end) {
  if (end == 0) return std::nullopt;
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  auto step = corvane::text::decode_utf8(text.substr(start, end - start));
  if (!step.valid || start + step.length != end) return U'\xFFFD';
  return step.code_point;
}

std::optional<char32_t> char_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  auto step = corvane::text::decode_utf8(text.substr(at));
  return step.valid ? step.code_point : U'\xFFFD';
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t at = 0;
  while (true) {
    auto found = text.find(from, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    out.append(to);
    at = found + from.size();
  }
  out.append(text.substr(at));
  return out;
}

// A hit that is rewritten: log bytes [from, to) become `with`.
struct Cut {
  std::size_t from;
  std::size_t to;
  std::string with;
};

// Every place `needle` stands in `haystack` (the log itself, or a copy of the same length) is
// judged: a cut is made, or the search goes on `skip` bytes after the hit. Cut text is not
// searched again.
template <class Judge>
std::string rewrite_hits(std::string_view log, std::string_view haystack, std::string_view needle, std::size_t skip,
                         Judge judge) {
  std::string out;
  std::size_t copied = 0;
  std::size_t at = 0;
  while (true) {
    const auto found = haystack.find(needle, at);
    if (found == std::string_view::npos) break;
    std::optional<Cut> cut = judge(found);
    if (!cut) {
      at = found + skip;
      continue;
    }
    out.append(log.substr(copied, cut->from - copied));
    out.append(cut->with);
    copied = at = cut->to;
  }
  out.append(log.substr(copied));
  return out;
}

std::string mask_name(std::string_view log, std::string_view name) {
  const std::string lowered_name = lower_text(name);
  if (lowered_name.empty()) return std::string(log);
  const std::string lowered = lower_text(log);
  if (lowered.size() != log.size()) return replace_all(log, name, player_mark);
  return rewrite_hits(log, lowered, lowered_name, 1, [&](std::size_t found) -> std::optional<Cut> {
    const std::size_t end = found + lowered_name.size();
    auto before = char_before(lowered, found);
    auto after = char_at(lowered, end);
    if ((before && word_char(*before)) || (after && word_char(*after))) return std::nullopt;
    return Cut{found, end, std::string(player_mark)};
  });
}

bool base64url_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "Session ID is …": the rest of each such line.
std::string scrub_session_lines(std::string_view log) {
  constexpr std::string_view marker = "Session ID is";
  std::string out;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    std::size_t line_end = end == std::string_view::npos ? log.size() : end;
    std::string_view line = log.substr(at, line_end - at);
    std::size_t content_end = line.size();
    if (content_end > 0 && line[content_end - 1] == '\r') --content_end;
    if (auto found = line.find(marker); found != std::string_view::npos && found + marker.size() < content_end) {
      out.append(line.substr(0, found + marker.size()));
      out.append(" ");
      out.append(redacted);
      out.append(line.substr(content_end));
    } else {
      out.append(line);
    }
    if (end == std::string_view::npos) break;
    out.push_back('\n');
    at = end + 1;
  }
  return out;
}

// "token:<access>:<id>", the form the game's session text takes.
std::string scrub_token_pairs(std::string_view log) {
  constexpr std::string_view marker = "token:";
  return rewrite_hits(log, log, marker, marker.size(), [&](std::size_t found) -> std::optional<Cut> {
    std::size_t end = found + marker.size();
    while (end < log.size() && !blank(log[end]) && log[end] != '"' && log[end] != '\'') ++end;
    std::string_view value = log.substr(found + marker.size(), end - found - marker.size());
    if (value.find(':') == std::string_view::npos || value.front() == ':') return std::nullopt;
    return Cut{found, end, fmt::format("{}{}:{}", marker, redacted, redacted)};
  });
}

// Three base64url segments joined by dots whose first decodes to a JSON object ("eyJ").
std::string scrub_jwts(std::string_view log) {
  return rewrite_hits(log, log, "eyJ", 1, [&](std::size_t found) -> std::optional<Cut> {
    if (found > 0 && base64url_char(log[found - 1])) return std::nullopt;
    std::size_t end = found;
    for (int segments = 0; segments < 3;) {
      std::size_t start = end;
      while (end < log.size() && base64url_char(log[end])) ++end;
      if (end == start && segments < 2) return std::nullopt;
      ++segments;
      if (segments < 3) {
        if (end >= log.size() || log[end] != '.') return std::nullopt;
        ++end;
      }
    }
    return Cut{found, end, std::string(redacted)};
  });
}

// The word after "--accessToken", also as "--accessToken=…" or inside a quoted list.
std::string scrub_access_token_arguments(std::string_view log) {
  constexpr std::string_view marker = "--accessToken";
  return rewrite_hits(log, log, marker, marker.size(), [&](std::size_t found) -> std::optional<Cut> {
    std::size_t start = found + marker.size();
    while (start < log.size() && (log[start] == ' ' || log[start] == '\t' || log[start] == '=' || log[start] == '"' ||
                                  log[start] == '\'' || log[start] == ','))
      ++start;
    std::size_t end = start;
    while (end < log.size() && !blank(log[end]) && log[end] != '"' && log[end] != '\'' && log[end] != ',' &&
           log[end] != ']')
      ++end;
    if (end == start || log.substr(start, end - start) == redacted) return std::nullopt;
    return Cut{start, end, std::string(redacted)};
  });
}

std::optional<std::string> read_trimmed(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::string(corvane::text::trim(bytes.str()));
}

std::string service_error(std::string_view what, std::string_view error) {
  return fmt::format("{} {}: {}", service_name, what, error);
}

// The request's own failure: no answer, or an answer with an error status.
std::optional<std::string> request_error(const std::expected<downloads::HttpResponse, downloads::HttpFailure>& answer,
                                         std::string_view url) {
  if (!answer) return answer.error().text;
  if (answer->status >= 400) return fmt::format("{} answered {}", url, answer->status);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> names_to_hide(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& n) { return char_count(n) < 3; });
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::optional<fs::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
    return fs::path(entry->pw_dir);
  return std::nullopt;
}

std::vector<std::string> mask_user_names(const std::vector<fs::path>& game_folders) {
  std::vector<std::string> names;
  if (auto accounts = account::load_accounts())
    for (const auto& entry : accounts->accounts) names.push_back(entry.name);
  for (const auto& folder : game_folders)
    if (auto player = read_trimmed(folder / "corvane-player.txt")) names.push_back(std::move(*player));
  for (const char* variable : {"USER", "USERNAME"})
    if (const char* value = std::getenv(variable)) names.emplace_back(value);
  if (auto home = home_folder(); home && home->has_filename())
    names.push_back(corvane::text::lossy_utf8(home->filename().string()));
  return names_to_hide(std::move(names));
}

std::string scrub_secrets(std::string_view log) {
  std::string out = scrub_session_lines(log);
  out = scrub_token_pairs(out);
  out = scrub_access_token_arguments(out);
  return scrub_jwts(out);
}

std::string replace_player_name(std::string_view log, const std::optional<fs::path>& home,
                                const std::vector<std::string>& names) {
  // Secrets go first: a name inside a token would otherwise break the token's shape.
  std::string out = scrub_secrets(log);
  if (home) {
    const std::string path = corvane::text::lossy_utf8(home->string());
    if (path.size() >= 2) {
      std::string forward = path, backward = path;
      std::replace(forward.begin(), forward.end(), '\\', '/');
      std::replace(backward.begin(), backward.end(), '/', '\\');
      out = replace_all(out, path, "~");
      out = replace_all(out, forward, "~");
      out = replace_all(out, backward, "~");
    }
  }
  for (const auto& name : names) out = mask_name(out, name);
  return out;
}

std::string share_tail(std::string_view text) {
  std::size_t feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  std::size_t start = 0;
  if (feeds > share_line_limit) {
    std::size_t drop = feeds - share_line_limit;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n' && --drop == 0) {
        start = i + 1;
        break;
      }
  }
  while (text.size() - start > share_byte_limit) {
    auto feed = text.find('\n', start);
    if (feed == std::string_view::npos) return {};
    start = feed + 1;
  }
  return std::string(text.substr(start));
}

std::string paste_base_url() {
  if (const char* value = std::getenv(endpoints::paste.variable.data()); value && *value) return value;
  return std::string(endpoints::paste.default_url);
}

std::expected<SharedLog, std::string> upload_log(std::string_view masked) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["content"] = share_tail(scrub_secrets(masked));
  body["source"] = "Corvane launcher";
  downloads::HttpRequest request;
  request.method = "POST";
  request.url = paste_base_url() + "/log";
  request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  request.headers = {{"Content-Type", "application/json"}};
  request.body_limit = 1 << 20;
  auto answer = downloads::http_send(request);
  if (auto failed = request_error(answer, request.url))
    return std::unexpected(service_error("didn't take the log", *failed));
  nlohmann::json reply;
  try {
    reply = nlohmann::json::parse(answer->body);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(service_error("answered something unexpected", e.what()));
  }
  auto text_at = [&](const char* key) -> const std::string* {
    if (!reply.is_object()) return nullptr;
    auto it = reply.find(key);
    return it != reply.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const bool success = reply.is_object() && reply.contains("success") && reply["success"] == true;
  if (success && text_at("url") && text_at("id") && text_at("token"))
    return SharedLog{*text_at("url"), *text_at("id"), *text_at("token")};
  const std::string* reason = text_at("error");
  return std::unexpected(service_error("didn't take the log", reason ? *reason : "no reason given"));
}

std::expected<void, std::string> delete_shared_log(std::string_view id, std::string_view token) {
  // A line break in the token would add header lines of its own.
  if (std::any_of(token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return std::unexpected(service_error("didn't delete it", "the token holds control characters"));
  downloads::HttpRequest request;
  request.method = "DELETE";
  // The id comes from the command line: written as one path segment, it can only name a log.
  request.url = paste_base_url() + "/log/" + corvane::text::percent_encode_query(id);
  request.headers = {{"Authorization", fmt::format("Bearer {}", token)}};
  request.body_limit = 1 << 20;
  auto answer = downloads::http_send(request);
  if (auto failed = request_error(answer, request.url))
    return std::unexpected(service_error("didn't delete it", *failed));
  return {};
}

std::optional<std::string> crash_description(std::string_view report) { return crash_report::description(report); }

}  // namespace corvane::game_log
