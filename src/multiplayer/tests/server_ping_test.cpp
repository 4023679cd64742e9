// The SRV lookup of a game server's address: the question, the reply rules and the exchange
// with a DNS server over UDP, then TCP when the answer was cut.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "multiplayer/server_ping.hpp"

namespace corvane::server_ping {
namespace {

using namespace std::string_literals;

std::string name_bytes(std::string_view dotted) {
  std::string out;
  std::size_t start = 0;
  while (start < dotted.size()) {
    auto end = dotted.find('.', start);
    out += static_cast<char>(end - start);
    out += dotted.substr(start, end - start);
    start = end + 1;
  }
  return out + '\0';
}

std::string u16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// A reply to `id` with one question and the given answer records.
std::string reply(std::uint16_t id, unsigned flags, const std::vector<std::string>& answers,
                  const std::string& question = name_bytes("_minecraft._tcp.example.org.")) {
  std::string out = u16(id) + u16(flags) + u16(1) + u16(answers.size()) + u16(0) + u16(0);
  out += question + "\x00\x21\x00\x01"s;
  for (const auto& a : answers) out += a;
  return out;
}

std::string srv(const std::string& owner, std::uint16_t port, const std::string& target, unsigned type = 33) {
  std::string data = u16(0) + u16(5) + u16(port) + target;
  return owner + u16(type) + u16(1) + "\x00\x00\x0e\x10"s + u16(data.size()) + data;
}

TEST(SrvQuery, EncodesTheQuestionOrRefusesIt) {
  auto query = encode_query(0x1234, "_minecraft._tcp.example.org..");
  ASSERT_TRUE(query);
  EXPECT_EQ(*query, "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"s + name_bytes("_minecraft._tcp.example.org.") +
                        "\x00\x21\x00\x01"s);
  EXPECT_FALSE(encode_query(1, "a..b"));
  EXPECT_FALSE(encode_query(1, std::string(64, 'a') + ".org"));
  EXPECT_TRUE(encode_query(1, std::string(63, 'a') + ".org"));
  std::string long_name;
  for (int i = 0; i < 4; ++i) long_name += std::string(63, 'a') + ".";
  EXPECT_FALSE(encode_query(1, long_name));  // 4 × 64 + 1 bytes
}

TEST(SrvReply, RulesOfTheReply) {
  using K = Reply::Kind;
  const std::string owner = "\xc0\x0c"s;  // the question's name
  struct Case {
    std::string name;
    std::string bytes;
    K kind;
    Address target = {};
  };
  const std::vector<Case> cases{
      {"found",
       reply(7, 0x8180, {srv(owner, 25566, name_bytes("mc.example.org."))}),
       K::found,
       {"mc.example.org.", 25566}},
      {"target by pointer", reply(7, 0x8180, {srv(owner, 1, "\x02mc\xc0\x1c"s)}), K::found, {"mc.example.org.", 1}},
      {"root target", reply(7, 0x8180, {srv(owner, 2, "\x00"s)}), K::found, {".", 2}},
      {"other records first",
       reply(7, 0x8180, {srv(owner, 9, "\x00"s, 5), srv(owner, 3, "\x01x\x00"s)}),
       K::found,
       {"x.", 3}},
      {"no such name", reply(7, 0x8183, {}), K::not_found},
      {"no SRV record", reply(7, 0x8180, {srv(owner, 9, "\x00"s, 1)}), K::not_found},
      {"other id", reply(8, 0x8180, {srv(owner, 1, "\x00"s)}), K::failed},
      {"not a response", reply(7, 0x0180, {srv(owner, 1, "\x00"s)}), K::failed},
      {"server failure", reply(7, 0x8182, {}), K::failed},
      {"truncated", reply(7, 0x8380, {}), K::truncated},
      {"too short", "\x00\x07\x81\x80"s, K::failed},
      {"record past the end", reply(7, 0x8180, {srv(owner, 1, "\x00"s)}).substr(0, 60), K::failed},
      {"pointer to itself", reply(7, 0x8180, {srv(owner, 1, "\xc0\x3f"s)}), K::failed},
      {"pointer forward", reply(7, 0x8180, {srv(owner, 1, "\xc0\x50"s)}), K::failed},
      {"label length 64", reply(7, 0x8180, {srv(owner, 1, "\x40"s + std::string(64, 'a') + "\x00"s)}), K::failed},
      {"label not UTF-8", reply(7, 0x8180, {srv(owner, 1, "\x01\xff\x00"s)}), K::failed},
  };
  for (const auto& c : cases) {
    auto got = read_reply(c.bytes, 7);
    EXPECT_EQ(got.kind, c.kind) << c.name;
    if (c.kind == K::found) {
      EXPECT_EQ(got.target, c.target) << c.name;
    }
  }
}

TEST(SrvReply, ResolvConfServers) {
  auto servers = parse_resolv_conf(
      "# comment\nnameserver 10.0.0.1\nnameserver 10.0.0.1\nnameserver fe80::1%eth0\nnameserver fec0::1\n"
      "nameserver ::1\nnameserver bogus\nsearch example.org\n");
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].address.ss_family, AF_INET);
  EXPECT_EQ(servers[1].address.ss_family, AF_INET6);
}

TEST(SrvLookup, UnchangedWithoutALookup) {
  for (const auto& [host, port] : std::vector<std::pair<std::string, std::uint16_t>>{
           {"example.org", 25566}, {"127.0.0.1", 25565}, {"::1", 25565}, {"localhost", 25565}})
    EXPECT_EQ(resolve_srv(host, port), (Address{host, port}));
}

// A DNS server on 127.0.0.1: the UDP answer is cut, the TCP one carries the record.
TEST(SrvLookup, AsksAgainOverTcpWhenTheAnswerIsCut) {
  int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length), 0);
  int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ASSERT_EQ(::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(tcp, 1), 0);

  std::thread server([&] {
    char buffer[512];
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    auto got = ::recvfrom(udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    ASSERT_GT(got, 12);
    const std::uint16_t id = static_cast<std::uint16_t>((static_cast<unsigned char>(buffer[0]) << 8) |
                                                        static_cast<unsigned char>(buffer[1]));
    auto cut = reply(id, 0x8380, {});
    ::sendto(udp, cut.data(), cut.size(), 0, reinterpret_cast<sockaddr*>(&from), from_length);
    int client = ::accept(tcp, nullptr, nullptr);
    ASSERT_GE(client, 0);
    char head[2];
    ASSERT_EQ(::recv(client, head, 2, MSG_WAITALL), 2);
    const std::size_t size = (static_cast<unsigned char>(head[0]) << 8) | static_cast<unsigned char>(head[1]);
    std::string query(size, '\0');
    ASSERT_EQ(::recv(client, query.data(), size, MSG_WAITALL), static_cast<ssize_t>(size));
    auto full = reply(id, 0x8180, {srv("\xc0\x0c"s, 25570, name_bytes("real.example.org."))});
    auto framed = u16(full.size()) + full;
    ::send(client, framed.data(), framed.size(), 0);
    ::close(client);
  });
  DnsServer dns;
  std::memcpy(&dns.address, &address, sizeof address);
  dns.length = sizeof address;
  auto found = lookup_srv("_minecraft._tcp.example.org.", {dns});
  server.join();
  ::close(udp);
  ::close(tcp);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (Address{"real.example.org.", 25570}));
}

}  // namespace
}  // namespace corvane::server_ping
