#pragma once

// A link opened in a private window of the user's default browser, so that a player can sign
// in with another account than the one the browser remembers. The default browser is found
// the freedesktop way: `xdg-settings get default-web-browser`, else the https handler of
// mimeapps.list, then its desktop entry's Exec line.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::private_window {

// In the order the words are tested.
enum class BrowserKind { Edge, Brave, Vivaldi, Opera, Firefox, Chromium, Chrome };

// "--inprivate", "--incognito", "--private" or "--private-window".
std::string_view private_switch(BrowserKind kind);
// The first kind whose word the browser's id (a desktop entry id) holds, ignoring ASCII case.
std::optional<BrowserKind> browser_kind_from_prog_id(std::string_view id);

// A browser program and the arguments its desktop entry puts before the link.
struct Command {
  std::string program;
  std::vector<std::string> arguments;
  bool operator==(const Command&) const = default;
};
// The Exec value of a desktop entry read by the Desktop Entry quoting rules, without its field
// codes; none when it is empty or badly quoted.
std::optional<Command> program_from_command(std::string_view exec);

struct PrivateBrowser {
  Command command;
  BrowserKind kind = BrowserKind::Firefox;
};

// The desktop entry id of the user's default browser, none when no source names one.
std::optional<std::string> default_browser_id();
// Looked up afresh; `private_browser` keeps the first answer for the process.
std::optional<PrivateBrowser> find_private_browser();
const std::optional<PrivateBrowser>& private_browser();

struct OpenError {
  enum class Kind { invalid_input, not_found, start_failed };
  Kind kind = Kind::invalid_input;
  std::string text;
};
// Starts the browser with its private switch and the link (an https link only), without
// waiting for it: a detached thread reaps it.
std::expected<void, OpenError> open_private(std::string_view link);
std::expected<void, OpenError> open_private_with(std::string_view link, const std::optional<PrivateBrowser>& browser);

}  // namespace corvane::private_window
