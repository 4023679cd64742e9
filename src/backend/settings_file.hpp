#pragma once

#include <cstdint>
#include <functional>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/release_selection.hpp"
#include "corvane/base/json_record.hpp"
#include "i18n/i18n.hpp"
#include "themes/themes.hpp"

namespace corvane {

enum class Appearance { dark, light, system };
enum class WhilePlaying { stay, minimize, hide };
enum class GameArchitecture { auto_, x64, arm64 };

std::string_view to_string(Appearance value);
std::string_view to_string(WhilePlaying value);
std::string_view to_string(GameArchitecture value);

struct Effects {
  bool glow = true;
  bool gradients = true;
  bool sheen = true;
  bool operator==(const Effects&) const = default;
};

// The user's choices, kept in settings.json in the launcher root. Fields in the file's order.
struct Settings {
  std::optional<std::string> selected;
  std::optional<std::string> following;
  bool instance_versions_migrated = false;
  GameArchitecture game_architecture = GameArchitecture::auto_;
  std::optional<std::string> instance;
  std::optional<std::filesystem::path> minecraft_dir;
  std::optional<std::filesystem::path> server_dir;
  std::optional<bool> install_new_versions;
  std::optional<bool> prune_old_versions;
  std::optional<std::uint64_t> keep_versions;  // 2 when unset
  bool skip_opening = false;
  std::optional<bool> desktop_entry;
  std::vector<std::string> game_args;
  std::optional<std::string> proxy;
  Appearance appearance = Appearance::dark;
  bool ping_notice_seen = false;
  bool ping_off = false;
  Effects effects;
  bool welcomed = false;
  bool owner_notice_seen = false;
  std::uint64_t partner_seen_secs = 0;
  bool partner_hidden = false;
  WhilePlaying while_playing = WhilePlaying::stay;
  themes::Accent accent;
  std::optional<double> glass;
  std::optional<double> blur;
  std::optional<std::string> theme;
  std::optional<bool> performance;
  std::optional<std::filesystem::path> background;
  std::optional<Language> language;  // none: follow the computer
  std::optional<bool> mods_auto_update;
  std::optional<std::uint64_t> native_mods_allowed_at;
  std::optional<std::uint64_t> cache_limit_gib;  // 25 when unset
  std::map<std::string, themes::Accent> theme_accents;
  std::optional<bool> reduce_motion;

  bool operator==(const Settings&) const = default;

  // Keeps `selected` when it is installed, else selects (and follows) the build that
  // following the newest picks: the newest nightly, else the first installed tag.
  void reconcile_selected(const std::vector<std::string>& installed);
  // Files written before `following` existed: follow the selection when it is the newest
  // installed nightly.
  void follow_if_newest(const std::vector<std::string>& installed);
  void copy_version_choice(const Settings& from);
  // After an install: switches to `tag` when the selection rule says so, following it or
  // not as the rule says. True when the selection changed.
  bool set_selected_version(std::string_view tag, const release_selection::InstallOptions& options);
  // The language setting, or the computer's when it is automatic.
  Language effective_language() const;
};

namespace settings_file {

// settings.json in the launcher root.
std::filesystem::path path();

// The most settings.json may hold: a real one is a few KiB, and a larger file is refused
// before it is parsed.
inline constexpr std::uint64_t size_limit = 1 << 20;

// One read of settings.json, parsed once.
struct Loaded {
  // The defaults (with `instance_versions_migrated` set when there was nothing to read)
  // when the file could not be read or parsed.
  Settings settings;
  // "{path}: {reason}" when the file exists but could not be read (permission, kind, size).
  std::optional<std::string> read_error;
  // "{path}: {error}" when it was read but is no settings record.
  std::optional<std::string> parse_error;
};
// The installed versions are asked for only when the legacy `following` rule needs them.
Loaded read(const std::function<std::vector<std::string>()>& installed);
Loaded read();

// Never fails: a file that cannot be read or parsed gives the defaults, and a value that
// does not fit its key gives that key's default.
Settings load();
Settings load_with_versions(const std::vector<std::string>& installed);
// For callers that must not replace a damaged file with defaults.
std::expected<Settings, std::string> load_checked();
std::expected<Settings, std::string> parse_settings(std::string_view text);
// The file's text: keys in order, two-space indent, no line break at the end.
std::string serialize(const Settings& settings);
// Writes settings.json readable by its owner only; a file there that could not be read or
// parsed is kept as settings.json.bad first.
std::expected<void, std::string> save(const Settings& settings);
std::expected<void, std::string> allow_native_mods_now(Settings& settings);
std::expected<themes::Accent, std::string> deserialize_accent(const json::Json& value);

}  // namespace settings_file
}  // namespace corvane
