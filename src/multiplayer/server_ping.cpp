#include "multiplayer/server_ping.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"

namespace corvane::server_ping {

namespace {

struct Socket {
  int fd = -1;
  explicit Socket(int f) : fd(f) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

std::uint16_t be16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

// A name in a reply; the position after it, or nothing when it is malformed.
std::optional<std::pair<std::string, std::size_t>> read_name(std::string_view reply, std::size_t at) {
  std::string name;
  std::optional<std::size_t> after;
  std::optional<std::size_t> previous;  // the last pointer's target: the next must point before it
  for (int steps = 0;; ++steps) {
    if (steps > 127 || at >= reply.size()) return std::nullopt;
    const auto length = static_cast<unsigned char>(reply[at]);
    if (length == 0) {
      if (!after) after = at + 1;
      break;
    }
    if (length >= 192) {
      if (at + 1 >= reply.size()) return std::nullopt;
      const std::size_t target = be16(reply, at) & 0x3FFF;
      if (target >= previous.value_or(at)) return std::nullopt;
      if (!after) after = at + 2;
      previous = target;
      at = target;
      continue;
    }
    if (length >= 64) return std::nullopt;
    if (at + 1 + length > reply.size()) return std::nullopt;
    const auto label = reply.substr(at + 1, length);
    if (!text::valid_utf8(label)) return std::nullopt;
    name.append(label);
    name += '.';
    at += 1 + length;
  }
  if (name.empty()) name = ".";
  return std::pair{name, *after};
}

bool is_ip_literal(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do r = ::poll(&p, 1, timeout_ms);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

bool read_exactly(int fd, char* out, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    if (!wait_readable(fd, 1000)) return false;
    auto got = ::recv(fd, out + done, n - done, 0);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::optional<std::string> ask_udp(const DnsServer& server, const std::string& query) {
  Socket s(::socket(server.address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0) return std::nullopt;
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&server.address), server.length) != 0) return std::nullopt;
  if (::send(s.fd, query.data(), query.size(), 0) != static_cast<ssize_t>(query.size())) return std::nullopt;
  if (!wait_readable(s.fd, 1000)) return std::nullopt;
  char buffer[512];
  auto got = ::recv(s.fd, buffer, sizeof buffer, 0);
  if (got < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(got));
}

std::optional<std::string> ask_tcp(const DnsServer& server, const std::string& query) {
  Socket s(::socket(server.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd < 0) return std::nullopt;
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&server.address), server.length) != 0) {
    if (errno != EINPROGRESS) return std::nullopt;
    pollfd p{s.fd, POLLOUT, 0};
    if (::poll(&p, 1, 1000) <= 0) return std::nullopt;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return std::nullopt;
  }
  std::string framed;
  framed += static_cast<char>(query.size() >> 8);
  framed += static_cast<char>(query.size() & 0xFF);
  framed += query;
  for (std::size_t done = 0; done < framed.size();) {
    pollfd p{s.fd, POLLOUT, 0};
    if (::poll(&p, 1, 1000) <= 0) return std::nullopt;
    auto put = ::send(s.fd, framed.data() + done, framed.size() - done, MSG_NOSIGNAL);
    if (put <= 0) return std::nullopt;
    done += static_cast<std::size_t>(put);
  }
  char length[2];
  if (!read_exactly(s.fd, length, 2)) return std::nullopt;
  std::string reply(be16(std::string_view(length, 2), 0), '\0');
  if (!read_exactly(s.fd, reply.data(), reply.size())) return std::nullopt;
  return reply;
}

}  // namespace

std::optional<std::string> encode_query(std::uint16_t id, std::string_view name) {
  while (name.ends_with('.')) name.remove_suffix(1);
  std::string out;
  out += static_cast<char>(id >> 8);
  out += static_cast<char>(id & 0xFF);
  out += std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
  std::size_t encoded = 1;
  for (auto label : text::split(name, '.')) {
    if (label.empty() || label.size() > 63) return std::nullopt;
    out += static_cast<char>(label.size());
    out += label;
    encoded += 1 + label.size();
  }
  if (encoded > 255) return std::nullopt;
  out += '\0';
  out += std::string("\x00\x21\x00\x01", 4);
  return out;
}

Reply read_reply(std::string_view reply, std::uint16_t id) {
  const Reply failed{};
  if (reply.size() < 4 || be16(reply, 0) != id || !(static_cast<unsigned char>(reply[2]) & 0x80)) return failed;
  if (static_cast<unsigned char>(reply[2]) & 0x02) return {Reply::Kind::truncated, {}};
  const int code = static_cast<unsigned char>(reply[3]) & 0x0F;
  if (code == 3) return {Reply::Kind::not_found, {}};
  if (code != 0 || reply.size() < 6) return failed;
  std::size_t at = 12;
  const std::size_t questions = be16(reply, 4);
  if (reply.size() < 8) return failed;
  const std::size_t answers = be16(reply, 6);
  for (std::size_t i = 0; i < questions; ++i) {
    auto name = read_name(reply, at);
    if (!name || name->second + 4 > reply.size()) return failed;
    at = name->second + 4;
  }
  for (std::size_t i = 0; i < answers; ++i) {
    auto name = read_name(reply, at);
    if (!name || name->second + 10 > reply.size()) return failed;
    at = name->second;
    const auto type = be16(reply, at);
    const std::size_t length = be16(reply, at + 8);
    const std::size_t data = at + 10;
    if (data + length > reply.size()) return failed;
    at = data + length;
    if (type != 33 || length < 7) continue;
    auto target = read_name(reply, data + 6);
    if (!target) return failed;
    return {Reply::Kind::found, {target->first, be16(reply, data + 4)}};
  }
  return {Reply::Kind::not_found, {}};
}

std::optional<Address> lookup_srv(std::string_view name, const std::vector<DnsServer>& servers) {
  std::uint16_t id = 0;
  if (::getrandom(&id, sizeof id, 0) != sizeof id) return std::nullopt;
  auto query = encode_query(id, name);
  if (!query) return std::nullopt;
  for (const auto& server : servers) {
    auto bytes = ask_udp(server, *query);
    if (!bytes) continue;
    auto reply = read_reply(*bytes, id);
    if (reply.kind == Reply::Kind::truncated) {
      bytes = ask_tcp(server, *query);
      if (!bytes) continue;
      reply = read_reply(*bytes, id);
    }
    if (reply.kind == Reply::Kind::found) return reply.target;
    if (reply.kind == Reply::Kind::not_found) return std::nullopt;
  }
  return std::nullopt;
}

std::vector<DnsServer> parse_resolv_conf(std::string_view text, std::uint16_t port) {
  std::vector<DnsServer> out;
  std::vector<std::string> seen;
  for (auto line : text::split(text, '\n')) {
    line = text::trim(line);
    if (!line.starts_with("nameserver")) continue;
    auto value = std::string(text::trim(line.substr(10)));
    if (auto blank = value.find_first_of(" \t#;"); blank != std::string::npos) value.resize(blank);
    if (auto zone = value.find('%'); zone != std::string::npos) value.resize(zone);
    DnsServer server;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&server.address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&server.address);
    if (::inet_pton(AF_INET, value.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(port);
      server.length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, value.c_str(), &v6->sin6_addr) == 1) {
      const auto* b = v6->sin6_addr.s6_addr;
      if (b[0] == 0xFE && (b[1] & 0x80)) continue;
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(port);
      server.length = sizeof(sockaddr_in6);
    } else {
      continue;
    }
    if (std::find(seen.begin(), seen.end(), value) != seen.end()) continue;
    seen.push_back(value);
    out.push_back(server);
  }
  return out;
}

std::vector<DnsServer> system_dns_servers() {
  auto text = files::read("/etc/resolv.conf", 1 << 20);
  return text ? parse_resolv_conf(*text) : std::vector<DnsServer>{};
}

Address resolve_srv(std::string_view host, std::uint16_t port) {
  Address unchanged{std::string(host), port};
  if (port != default_port || host == "localhost" || is_ip_literal(unchanged.host)) return unchanged;
  std::string_view bare = host;
  while (bare.ends_with('.')) bare.remove_suffix(1);
  const std::string question = "_minecraft._tcp." + std::string(bare) + ".";
  if (auto found = lookup_srv(question, system_dns_servers())) return *found;
  return unchanged;
}

}  // namespace corvane::server_ping
