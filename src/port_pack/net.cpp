#include "port_pack/net.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fmt/format.h>
#include <vector>
#include "corvane/base/text.hpp"

namespace corvane::port_pack::net {
namespace {

std::string_view strip_brackets(std::string_view text) {
  while (!text.empty() && text.front() == '[') text.remove_prefix(1);
  while (!text.empty() && text.back() == ']') text.remove_suffix(1);
  return text;
}

bool dotted_digits(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    auto run = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (run.empty() || !std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
  auto at = url.find("://");
  if (at == std::string_view::npos) return std::nullopt;
  return std::string(url.substr(0, at));
}

std::string url_host(std::string_view url) {
  if (auto at = url.find("://"); at != std::string_view::npos) url.remove_prefix(at + 3);
  auto end = url.find_first_of("#/?");
  if (end != std::string_view::npos) url = url.substr(0, end);
  if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  // A bracketed IPv6 address keeps its brackets and loses its port; a bare one keeps its colons.
  if (url.starts_with('[')) {
    auto close = url.find(']');
    if (close != std::string_view::npos) return std::string(url.substr(0, close + 1));
    return std::string(url);
  }
  if (std::count(url.begin(), url.end(), ':') == 1) url = url.substr(0, url.find(':'));
  return std::string(url);
}

bool bypasses_proxy(std::string_view url) {
  std::string host = text::ascii_lower(strip_brackets(text::trim(url_host(url))));
  if (host == "localhost" || host.ends_with(".localhost") || host == "0.0.0.0" || host == "::1") return true;
  if (host.starts_with("127.") && dotted_digits(host)) return true;

  auto list = env("NO_PROXY");
  if (!list) list = env("no_proxy");
  if (!list) return false;
  std::string_view rest = *list;
  while (true) {
    auto comma = rest.find(',');
    std::string_view entry = text::trim(rest.substr(0, comma));
    if (!entry.empty()) {
      if (entry == "*") return true;
      while (!entry.empty() && entry.front() == '*') entry.remove_prefix(1);
      while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
      // A ":port" suffix goes, unless the colons belong to an IPv6 address.
      auto colon = entry.rfind(':');
      if (colon != std::string_view::npos) {
        bool ipv6 = std::count(entry.begin(), entry.end(), ':') > 1 && entry.front() != '[';
        bool bracketed_port = entry.front() == '[' && colon > 0 && entry[colon - 1] == ']';
        if (!ipv6 && (entry.front() != '[' || bracketed_port)) entry = entry.substr(0, colon);
      }
      std::string name = text::ascii_lower(strip_brackets(entry));
      if (!name.empty() && (host == name || host.ends_with("." + name))) return true;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

std::optional<std::string> proxy_from_env(std::string_view scheme) {
  const bool http = text::ascii_lower(scheme) == "http";
  const std::vector<const char*> names = http ? std::vector<const char*>{"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}
                                              : std::vector<const char*>{"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
  for (const char* name : names) {
    auto value = env(name);
    if (!value) continue;
    auto trimmed = text::trim(*value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::string redact_proxy(std::string_view proxy) {
  auto at = proxy.rfind('@');
  if (at == std::string_view::npos) return std::string(proxy);
  auto sep = proxy.find("://");
  std::size_t start = sep == std::string_view::npos || sep > at ? 0 : sep + 3;
  auto credentials = proxy.substr(start, at - start);
  // A user name alone may itself be a token: only a "user:password" pair keeps its user.
  auto colon = credentials.find(':');
  auto shown = colon == std::string_view::npos ? std::string_view() : credentials.substr(0, colon + 1);
  return fmt::format("{}{}***{}", proxy.substr(0, start), shown, proxy.substr(at));
}

std::string normalize_proxy_url(std::string_view proxy) {
  auto sep = proxy.find("://");
  if (sep == std::string_view::npos) return "http://" + std::string(proxy);
  auto scheme = text::ascii_lower(proxy.substr(0, sep));
  // For libcurl "socks5://" means resolving here, which leaks names and fails where only the
  // proxy can resolve them.
  if (scheme == "socks" || scheme == "socks5" || scheme == "socks5h")
    return "socks5h://" + std::string(proxy.substr(sep + 3));
  return std::string(proxy);
}

std::optional<std::string> parse_proxy(std::string_view proxy) {
  std::string text = normalize_proxy_url(proxy);
  // The client takes an address with a scheme it knows and a host.
  std::string error;
  CURLU* url = curl_url();
  CURLUcode code = curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    error = curl_url_strerror(code);
  } else {
    char* scheme = nullptr;
    curl_url_get(url, CURLUPART_SCHEME, &scheme, 0);
    std::string s = scheme ? text::ascii_lower(scheme) : std::string();
    curl_free(scheme);
    static constexpr std::string_view known[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    if (std::find(std::begin(known), std::end(known), s) == std::end(known)) error = "unsupported proxy scheme";
  }
  curl_url_cleanup(url);
  if (error.empty()) return text;
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    fmt::print(stderr, "The proxy address {} can't be used ({}); downloads go without one.\n", redact_proxy(proxy),
               error);
  return std::nullopt;
}

}  // namespace corvane::port_pack::net
