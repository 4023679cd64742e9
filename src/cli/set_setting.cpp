#include "cli/set_setting.hpp"

#include <sys/utsname.h>

#include <charconv>
#include <cstdint>

#include "downloads/downloads.hpp"
#include "i18n/i18n.hpp"
#include "themes/themes.hpp"
#include "corvane/base/text.hpp"

namespace corvane::cli {

namespace {

// An unsigned decimal number with an optional leading "+", nothing else.
std::optional<std::uint64_t> unsigned_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string with(std::string_view value, std::string_view rest) { return std::string(value) + std::string(rest); }

}  // namespace

std::expected<bool, std::string> parse_on_off(std::string_view text) {
  if (text == "on" || text == "true") return true;
  if (text == "off" || text == "false") return false;
  return std::unexpected(with(text, ": say on or off"));
}

std::string architecture_hint() {
  return std::string(i18n::translate("Say auto, x64 or arm64 for the game architecture."));
}

std::optional<WhilePlaying> parse_while_playing(std::string_view text) {
  std::string t = text::ascii_lower(text::trim(text));
  if (t == "stay" || t == "keep" || t == "open" || t == "off") return WhilePlaying::stay;
  if (t == "minimize" || t == "minimise") return WhilePlaying::minimize;
  if (t == "hide") return WhilePlaying::hide;
  return std::nullopt;
}

std::optional<GameArchitecture> parse_game_architecture(std::string_view text) {
  std::string t = text::ascii_lower(text::trim(text));
  if (t == "auto" || t == "default") return GameArchitecture::auto_;
  if (t == "x64" || t == "amd64" || t == "x86_64") return GameArchitecture::x64;
  if (t == "arm64" || t == "aarch64") return GameArchitecture::arm64;
  return std::nullopt;
}

bool is_arm64_machine() {
  struct utsname name {};
  return ::uname(&name) == 0 && std::string_view(name.machine) == "aarch64";
}

std::expected<void, std::string> set_setting(Settings& settings, std::string_view key, std::string_view value) {
  auto on_off = [&](auto assign) -> std::expected<void, std::string> {
    auto on = parse_on_off(value);
    if (!on) return std::unexpected(on.error());
    assign(*on);
    return {};
  };
  if (key == "proxy") {
    if (value.empty() || value == "default") {
      settings.proxy.reset();
      return {};
    }
    if (auto refused = downloads::parse_proxy_text(value)) return std::unexpected(*refused);
    auto trimmed = text::trim(value);
    // Only white space: the same as no proxy.
    settings.proxy = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    return {};
  }
  if (key == "accent") {
    auto accent = themes::parse_colour(value);
    if (!accent)
      return std::unexpected(with(value,
                                  ": say violet, blue, teal, green, amber, red, pink, a colour like #2563eb or a hue "
                                  "in degrees (0 to 360)"));
    settings.accent = *accent;
    return {};
  }
  if (key == "language") {
    auto t = text::trim(value);
    if (t == "system" || t == "default") {
      settings.language.reset();
      return {};
    }
    auto language = i18n::language_from_code(text::ascii_lower(t));
    if (!language) return std::unexpected(with(value, ": say system, en, fr, ru, de, zh, es, uk, pl or pt-br"));
    settings.language = *language;
    return {};
  }
  if (key == "background") {
    auto t = text::trim(value);
    if (t.empty() || t == "default") {
      settings.background.reset();
      return {};
    }
    return std::unexpected(std::string("Setting a background picture from the command line is not built yet."));
  }
  if (key == "server-dir" || key == "minecraft-dir") {
    auto& field = key == "server-dir" ? settings.server_dir : settings.minecraft_dir;
    if (value == "default")
      field.reset();
    else
      field = std::filesystem::path(std::string(value));
    return {};
  }
  if (key == "keep-versions") {
    if (value == "default") {
      settings.keep_versions.reset();
      return {};
    }
    auto n = unsigned_number(value);
    if (!n || *n < 1) return std::unexpected(with(value, ": say a number from 1, or default"));
    settings.keep_versions = *n;
    return {};
  }
  if (key == "while-playing") {
    auto w = parse_while_playing(value);
    if (!w) return std::unexpected(with(value, ": say stay, minimize or hide"));
    settings.while_playing = *w;
    return {};
  }
  if (key == "cache-limit-gib") {
    if (value == "default") {
      settings.cache_limit_gib.reset();
      return {};
    }
    auto n = unsigned_number(value);
    if (!n || (*n != 0 && *n != 10 && *n != 25 && *n != 50 && *n != 100))
      return std::unexpected(std::string(i18n::translate("Enter a cache limit in GiB; 0 disables automatic cleanup.")));
    settings.cache_limit_gib = *n;
    return {};
  }
  if (key == "game-architecture") {
    auto a = parse_game_architecture(value);
    if (!a) return std::unexpected(architecture_hint());
    if (*a != GameArchitecture::auto_ && !is_arm64_machine())
      return std::unexpected(
          std::string(i18n::translate("Manual game architectures are available on Windows ARM only.")));
    settings.game_architecture = *a;
    return {};
  }
  if (key == "opening-animation") return on_off([&](bool on) { settings.skip_opening = !on; });
  if (key == "prune-old-versions") return on_off([&](bool on) { settings.prune_old_versions = on; });
  if (key == "install-new-versions") return on_off([&](bool on) { settings.install_new_versions = on; });
  return std::unexpected("No setting " + std::string(key) + ".");
}

}  // namespace corvane::cli
