#include "corvane/platform/colour_scheme.hpp"

#include "helper_output.hpp"

#include <optional>
#include <string>

namespace corvane::platform {

using detail::helper_output;

ColourScheme parse_portal_answer(std::string_view output) {
  auto at = output.find("uint32 ");
  if (at == std::string_view::npos) return ColourScheme::unknown;
  std::string_view rest = output.substr(at + 7);
  if (rest.size() < 2 || rest[1] != '>') return ColourScheme::unknown;
  if (rest[0] == '1') return ColourScheme::dark;
  if (rest[0] == '2') return ColourScheme::light;
  return ColourScheme::unknown;
}

ColourScheme parse_gnome_answer(std::string_view output) {
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.remove_suffix(1);
  if (output == "'prefer-dark'") return ColourScheme::dark;
  if (output == "'prefer-light'") return ColourScheme::light;
  return ColourScheme::unknown;
}

ColourScheme colour_scheme() {
  if (auto out =
          helper_output({"gdbus", "call", "--session", "--timeout", "1", "--dest", "org.freedesktop.portal.Desktop",
                         "--object-path", "/org/freedesktop/portal/desktop", "--method",
                         "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance", "color-scheme"})) {
    if (auto scheme = parse_portal_answer(*out); scheme != ColourScheme::unknown) return scheme;
  }
  if (auto out = helper_output({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"}))
    return parse_gnome_answer(*out);
  return ColourScheme::unknown;
}

}  // namespace corvane::platform
