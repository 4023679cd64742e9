#include "corvane/platform/reduced_motion.hpp"

#include "helper_output.hpp"

namespace corvane::platform {

std::optional<bool> parse_portal_motion(std::string_view output) {
  auto at = output.find("uint32 ");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = output.substr(at + 7);
  if (rest.size() < 2 || rest[1] != '>') return std::nullopt;
  // 0 is "no preference": the next source may still have one.
  if (rest[0] == '1') return true;
  return std::nullopt;
}

std::optional<bool> parse_gnome_animations(std::string_view output) {
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.remove_suffix(1);
  if (output == "false") return true;
  if (output == "true") return false;
  return std::nullopt;
}

std::optional<bool> reduced_motion() {
  if (auto out = detail::helper_output({"gdbus", "call", "--session", "--timeout", "1", "--dest",
                                        "org.freedesktop.portal.Desktop", "--object-path",
                                        "/org/freedesktop/portal/desktop", "--method",
                                        "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance",
                                        "reduced-motion"})) {
    if (auto reduced = parse_portal_motion(*out)) return reduced;
  }
  if (auto out = detail::helper_output({"gsettings", "get", "org.gnome.desktop.interface", "enable-animations"}))
    return parse_gnome_animations(*out);
  return std::nullopt;
}

}  // namespace corvane::platform
