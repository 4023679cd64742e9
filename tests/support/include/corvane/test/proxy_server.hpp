#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

// A proxy on 127.0.0.1 for tests that speaks SOCKS 5 (no authentication, CONNECT only) and
// HTTP CONNECT on the same port. Every destination (a name or an address) is reached at
// 127.0.0.1 on the asked port, so test URLs can use names that only exist here. It records the
// destinations it was asked for.
class ProxyServer {
 public:
  ProxyServer();
  ~ProxyServer();
  ProxyServer(const ProxyServer&) = delete;
  ProxyServer& operator=(const ProxyServer&) = delete;

  int port() const { return port_; }
  // "host:port" as the clients asked for them, in order.
  std::vector<std::string> destinations() const;

 private:
  void accept_loop();
  void serve(int client);
  void serve_socks(int client);
  void serve_connect(int client);
  void tunnel(int client, const std::string& host, int port, bool socks);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::string> destinations_;
  std::vector<std::thread> sessions_;
  std::vector<int> open_;
};

}  // namespace corvane::test
