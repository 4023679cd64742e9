#include <fmt/format.h>

#include <mutex>

#include "downloads/internal.hpp"
#include "backend/settings_file.hpp"
#include "port_pack/net.hpp"
#include "corvane/base/text.hpp"

namespace corvane::downloads {
namespace {

struct ProxyCell {
  std::mutex mutex;
  bool loaded = false;
  std::optional<std::string> value;
};

ProxyCell& cell() {
  static ProxyCell c;
  return c;
}

std::optional<std::string> cleaned(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  auto t = text::trim(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

std::optional<std::string> configured_proxy() {
  auto& c = cell();
  std::lock_guard lock(c.mutex);
  if (!c.loaded) {
    // Read from disk once per process; a missing or damaged file means no proxy.
    c.value = cleaned(settings_file::load().proxy);
    c.loaded = true;
  }
  return c.value;
}

void apply_proxy_setting(std::optional<std::string> proxy) {
  auto& c = cell();
  std::lock_guard lock(c.mutex);
  c.loaded = true;
  c.value = cleaned(std::move(proxy));
}

std::optional<std::string> parse_proxy_text(std::string_view text) {
  auto trimmed = text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  if (port_pack::net::parse_proxy(trimmed) && !port_pack::net::url_host(trimmed).empty()) return std::nullopt;
  return fmt::format("{} isn't a proxy address. Write it as http://host:port or socks5://host:port.",
                     port_pack::net::redact_proxy(trimmed));
}

std::optional<std::string> chosen_proxy(std::string_view url) {
  auto scheme = port_pack::net::url_scheme(url);
  if (!scheme || port_pack::net::bypasses_proxy(url)) return std::nullopt;
  auto text = configured_proxy();
  if (!text) text = port_pack::net::proxy_from_env(*scheme);
  return text;
}

std::optional<std::string> proxy_for(std::string_view url) {
  auto text = chosen_proxy(url);
  if (!text) return std::nullopt;
  return port_pack::net::parse_proxy(*text);
}

}  // namespace corvane::downloads
