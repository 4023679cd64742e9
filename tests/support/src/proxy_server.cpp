#include "corvane/test/proxy_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

namespace corvane::test {
namespace {

bool read_exact(int fd, void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies both ways until one side closes.
void relay(int a, int b, const std::atomic<bool>& stopping) {
  char buffer[65536];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (!stopping) {
    int ready = ::poll(fds, 2, 50);
    if (ready < 0) return;
    if (ready == 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      if (!write_all(fds[1 - i].fd, buffer, static_cast<std::size_t>(n))) return;
    }
  }
}

}  // namespace

ProxyServer::ProxyServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("the test proxy could not listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ProxyServer::~ProxyServer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  acceptor_.join();
  std::vector<std::thread> sessions;
  {
    std::lock_guard lock(mutex_);
    // Clients keep idle connections open; end them so the sessions return.
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    sessions.swap(sessions_);
  }
  for (auto& t : sessions) t.join();
}

std::vector<std::string> ProxyServer::destinations() const {
  std::lock_guard lock(mutex_);
  return destinations_;
}

void ProxyServer::accept_loop() {
  while (!stopping_) {
    pollfd fd{listener_, POLLIN, 0};
    if (::poll(&fd, 1, 50) <= 0) continue;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    open_.push_back(client);
    sessions_.emplace_back([this, client] {
      serve(client);
      std::lock_guard done(mutex_);
      std::erase(open_, client);
      ::close(client);
    });
  }
}

void ProxyServer::serve(int client) {
  unsigned char first = 0;
  if (::recv(client, &first, 1, MSG_PEEK) != 1) return;
  if (first == 5)
    serve_socks(client);
  else
    serve_connect(client);
}

void ProxyServer::serve_socks(int client) {
  unsigned char head[2];
  if (!read_exact(client, head, 2) || head[0] != 5) return;
  std::vector<unsigned char> methods(head[1]);
  if (!read_exact(client, methods.data(), methods.size())) return;
  const unsigned char no_auth[2] = {5, 0};
  if (!write_all(client, no_auth, 2)) return;

  unsigned char request[4];
  if (!read_exact(client, request, 4) || request[0] != 5 || request[1] != 1) return;
  std::string host;
  if (request[3] == 1) {
    unsigned char ip[4];
    if (!read_exact(client, ip, 4)) return;
    host = fmt::format("{}.{}.{}.{}", ip[0], ip[1], ip[2], ip[3]);
  } else if (request[3] == 3) {
    unsigned char size;
    if (!read_exact(client, &size, 1)) return;
    host.resize(size);
    if (!read_exact(client, host.data(), size)) return;
  } else {
    return;
  }
  unsigned char port_bytes[2];
  if (!read_exact(client, port_bytes, 2)) return;
  tunnel(client, host, port_bytes[0] << 8 | port_bytes[1], true);
}

// "CONNECT host:port HTTP/1.1", header lines, an empty line.
void ProxyServer::serve_connect(int client) {
  std::string head;
  char c = 0;
  while (!head.ends_with("\r\n\r\n")) {
    if (head.size() > 8192 || !read_exact(client, &c, 1)) return;
    head.push_back(c);
  }
  auto line = head.substr(0, head.find("\r\n"));
  if (!line.starts_with("CONNECT ")) {
    const std::string refused = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
    write_all(client, refused.data(), refused.size());
    return;
  }
  auto target = line.substr(8, line.find(' ', 8) - 8);
  auto colon = target.rfind(':');
  if (colon == std::string::npos) return;
  tunnel(client, target.substr(0, colon), std::atoi(target.c_str() + colon + 1), false);
}

void ProxyServer::tunnel(int client, const std::string& host, int port, bool socks) {
  {
    std::lock_guard lock(mutex_);
    destinations_.push_back(fmt::format("{}:{}", host, port));
  }
  int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  bool connected = upstream >= 0 && ::connect(upstream, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
  bool answered = false;
  if (socks) {
    unsigned char reply[10] = {5, static_cast<unsigned char>(connected ? 0 : 5), 0, 1, 127, 0, 0, 1, 0, 0};
    answered = write_all(client, reply, sizeof reply);
  } else {
    const std::string reply = connected ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                        : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    answered = write_all(client, reply.data(), reply.size());
  }
  if (answered && connected) relay(client, upstream, stopping_);
  if (upstream >= 0) ::close(upstream);
}

}  // namespace corvane::test
