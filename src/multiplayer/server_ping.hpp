#pragma once

// The address a game server is reached at: a host on the default port may publish a DNS
// SRV record (_minecraft._tcp.{host}) naming the real host and port. The lookup carries its
// own small DNS client and never fails: without an answer the address stays as typed.

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::server_ping {

inline constexpr std::uint16_t default_port = 25565;

struct Address {
  std::string host;
  std::uint16_t port = 0;
  friend bool operator==(const Address&, const Address&) = default;
};

// The target and port of the host's SRV record, or the host and port unchanged (a port
// other than 25565, an IP literal and "localhost" are never looked up).
Address resolve_srv(std::string_view host, std::uint16_t port);

// The pieces, for tests and for callers that know their DNS servers.
struct DnsServer {
  sockaddr_storage address{};
  socklen_t length = 0;
};
// The system's DNS servers (resolv.conf), on port 53, link- and site-local IPv6 left out,
// each once.
std::vector<DnsServer> system_dns_servers();
// Parses "nameserver" lines; `port` is 53 except in tests.
std::vector<DnsServer> parse_resolv_conf(std::string_view text, std::uint16_t port = 53);
// The SRV question for the name, or nothing when a label is empty or longer than 63 bytes or
// the name is longer than 255 bytes.
std::optional<std::string> encode_query(std::uint16_t id, std::string_view name);

struct Reply {
  enum class Kind { failed, truncated, not_found, found };
  Kind kind = Kind::failed;
  Address target;
};
Reply read_reply(std::string_view reply, std::uint16_t id);

// Asks the servers in turn and gives the first record's target.
std::optional<Address> lookup_srv(std::string_view name, const std::vector<DnsServer>& servers);

}  // namespace corvane::server_ping
