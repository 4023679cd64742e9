// A DNS server's reply on any bytes: read without a crash, and a found target always ends
// with a dot.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "multiplayer/server_ping.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint16_t id = size >= 2 ? static_cast<std::uint16_t>((data[0] << 8) | data[1]) : 0;
  auto reply = server_ping::read_reply(input, id);
  if (reply.kind == server_ping::Reply::Kind::found)
    CORVANE_ASSERT(reply.target.host.ends_with('.'), "a target name without its final dot");
  return 0;
}
