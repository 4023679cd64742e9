#include "backend/paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "corvane/base/digest.hpp"
#include "corvane/platform/folders.hpp"
#include "backend/data_location.hpp"
#include "corvane/base/text.hpp"

namespace corvane::backend {

std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path) {
  const std::string& s = path.native();
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (s.size() >= 6 && s.starts_with("\\\\?\\") && is_letter(s[4]) && s[5] == ':') return std::filesystem::path(s.substr(4));
  return path;
}

bool is_plain_ascii_path(const std::filesystem::path& path) {
  const std::string& s = path.native();
  if (!text::valid_utf8(s)) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80 || c == ' ') return false;
  return true;
}

std::filesystem::path toolchain_safe_root() {
  const char* home_var = std::getenv("CORVANE_LAUNCHER_HOME");
  if (!home_var || !*home_var) {
    if (auto roots = data_location::resolved_roots(); roots && *roots) return (*roots)->build;
  }
  auto home = data_location::launcher_home();
  std::error_code ec;
  std::filesystem::create_directories(home, ec);
  auto canonical = std::filesystem::canonical(home, ec);
  auto h = ec ? home : strip_verbatim_prefix(canonical);
  if (is_plain_ascii_path(h)) return h;
  // The tools fail on spaces and non-ASCII letters: use a folder named after the launcher
  // root in the user's own data folder (never a folder every user can write to).
  auto base = platform::roaming_app_data();
  if (!base || !base->is_absolute() || !is_plain_ascii_path(*base)) return h;
  auto candidate = *base / ("corvane-launcher-" + digest::sha256_hex(h.string()).substr(0, 8));
  std::filesystem::create_directories(candidate, ec);
  return candidate;
}

std::optional<std::filesystem::path> path_below(const std::filesystem::path& inner,
                                               const std::filesystem::path& outer) {
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  if (o != outer.end()) return std::nullopt;
  std::filesystem::path rest;
  for (; i != inner.end(); ++i) rest /= *i;
  return rest;
}

bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  return path_below(inner, outer).has_value();
}

}  // namespace corvane::backend
