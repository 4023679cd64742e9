#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

// A SOCKS5 proxy on 127.0.0.1 for tests: no authentication, CONNECT only. Every destination
// (a name or an address) is reached at 127.0.0.1 on the asked port, so test URLs can use
// names that only exist here. It records the destinations it was asked for.
class SocksServer {
 public:
  SocksServer();
  ~SocksServer();
  SocksServer(const SocksServer&) = delete;
  SocksServer& operator=(const SocksServer&) = delete;

  int port() const { return port_; }
  // "host:port" as the clients asked for them, in order.
  std::vector<std::string> destinations() const;

 private:
  void accept_loop();
  void serve(int client);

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
