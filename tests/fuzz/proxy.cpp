// The proxy rules: a proxy address (from the settings or the environment), a request's URL
// and a NO_PROXY list, given in this order and separated by zero bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "downloads/downloads.hpp"
#include "driver/fields.hpp"
#include "port_pack/net.hpp"

namespace {

// The environment keeps a pointer to this buffer (putenv), so changing it between inputs
// allocates nothing: setenv would keep every value ever set.
template <std::size_t N>
struct EnvSlot {
  std::array<char, N> buffer{};
  void set(std::string_view name, std::string_view value) {
    const std::size_t room = N - name.size() - 2;
    value = value.substr(0, std::min(value.size(), room));
    auto end = std::copy(name.begin(), name.end(), buffer.begin());
    *end++ = '=';
    end = std::copy(value.begin(), value.end(), end);
    *end = '\0';
    putenv(buffer.data());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  namespace net = port_pack::net;
  using fuzz::next_field;
  static EnvSlot<4096> no_proxy;
  static EnvSlot<4096> all_proxy;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const auto proxy = next_field(rest);
  const auto url = next_field(rest);
  const auto list = next_field(rest);
  no_proxy.set("NO_PROXY", list);
  all_proxy.set("ALL_PROXY", proxy);

  (void)downloads::parse_proxy_text(proxy);
  (void)port_pack::net::normalize_proxy_url(proxy);
  (void)net::redact_proxy(proxy);
  (void)net::url_host(url);
  (void)net::bypasses_proxy(url);
  if (auto scheme = net::url_scheme(url)) (void)net::proxy_from_env(*scheme);
  downloads::apply_proxy_setting(std::string(proxy));
  (void)downloads::proxy_for(url);
  return 0;
}
