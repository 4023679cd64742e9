#pragma once

// The proxy rules shared by every HTTP client of the launcher: which proxy the environment
// names for a scheme, which hosts go around any proxy, and how a proxy is shown in messages.

#include <optional>
#include <string>
#include <string_view>

namespace corvane::port_pack::net {

// The text before the first "://", none without one.
std::optional<std::string> url_scheme(std::string_view url);
// The host of a URL: no user information, no port, no path; brackets of IPv6 kept.
std::string url_host(std::string_view url);
// True when requests to this URL go around any proxy: the local host, or NO_PROXY/no_proxy.
bool bypasses_proxy(std::string_view url);
// The environment's proxy for a scheme (HTTP_PROXY or HTTPS_PROXY, then ALL_PROXY, either case).
std::optional<std::string> proxy_from_env(std::string_view scheme);
// The proxy text with its password shown as "***" after the user name ("***" alone when
// there is no password, since the user name may be the secret).
std::string redact_proxy(std::string_view proxy);
// The one form every HTTP client is given: "host:port" becomes "http://host:port"; the schemes
// "socks", "socks5" and "socks5h" (any letter case) become "socks5h://", so that host names are
// resolved by the proxy, never here; anything else stays as it is.
std::string normalize_proxy_url(std::string_view proxy);
// The proxy normalised as above; none, with one notice on standard error per process, when the
// client cannot use it.
std::optional<std::string> parse_proxy(std::string_view proxy);

}  // namespace corvane::port_pack::net
