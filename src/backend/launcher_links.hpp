#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The project's pages and server addresses, with the oldest launcher that may still run.
struct Links {
  std::string discord;
  std::string sponsor;
  std::string website;
  std::string roadmap;  // empty when there is none
  std::string docs;
  std::string official_server;  // a host name
  std::vector<std::string> official_server_previous;
  std::optional<std::string> min_launcher;  // "X.Y.Z"
  bool operator==(const Links&) const = default;
};

namespace launcher_links {

// The record stored in the program.
Links embedded_links();
// A fetched links.json over the stored record: only https links (or empty texts) are taken;
// anything unreadable keeps the stored values.
Links merge_links(std::string_view text);
// "1.2.3" or "launcher@1.2.3" to "1.2.3"; none for anything else.
std::optional<std::string> parse_min_launcher(std::string_view text);

}  // namespace launcher_links
}  // namespace corvane
