#include "backend/settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "i18n/languages.hpp"
#include "backend/release_selection.hpp"
#include "backend/versions.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/base/files.hpp"
#include "backend/data_location.hpp"

namespace corvane {
namespace {

constexpr json::UnitNames<Appearance, 3> appearance_names{
    {{{Appearance::dark, "dark"}, {Appearance::light, "light"}, {Appearance::system, "system"}}}};
constexpr json::UnitNames<WhilePlaying, 3> while_playing_names{
    {{{WhilePlaying::stay, "stay"}, {WhilePlaying::minimize, "minimize"}, {WhilePlaying::hide, "hide"}}}};
constexpr json::UnitNames<GameArchitecture, 3> architecture_names{
    {{{GameArchitecture::auto_, "auto"}, {GameArchitecture::x64, "x64"}, {GameArchitecture::arm64, "arm64"}}}};

}  // namespace

std::string_view to_string(Appearance value) { return appearance_names.name(value); }
std::string_view to_string(WhilePlaying value) { return while_playing_names.name(value); }
std::string_view to_string(GameArchitecture value) { return architecture_names.name(value); }

}  // namespace corvane

namespace corvane::json {

template <>
struct Codec<Appearance> {
  static std::expected<Appearance, std::string> decode(const Json& j) { return appearance_names.read(j); }
  static OrderedJson encode(const Appearance& v) { return std::string(to_string(v)); }
};
template <>
struct Codec<WhilePlaying> {
  static std::expected<WhilePlaying, std::string> decode(const Json& j) { return while_playing_names.read(j); }
  static OrderedJson encode(const WhilePlaying& v) { return std::string(to_string(v)); }
};
template <>
struct Codec<GameArchitecture> {
  static std::expected<GameArchitecture, std::string> decode(const Json& j) { return architecture_names.read(j); }
  static OrderedJson encode(const GameArchitecture& v) { return std::string(to_string(v)); }
};
template <>
struct Codec<themes::Accent> {
  static std::expected<themes::Accent, std::string> decode(const Json& j) {
    return settings_file::deserialize_accent(j);
  }
  static OrderedJson encode(const themes::Accent& v) { return themes::format_colour(v); }
};

template <>
struct RecordOf<Settings> {
  static const Record<Settings>& get() {
    using W = Written;
    // Every key that does not read falls back to its own default; the others are kept.
    static const auto record =
        Record<Settings>({.unknown = Unknown::ignore, .bad_value = BadValue::use_default})
            .field("selected", &Settings::selected, W::null_when_none)
            .field("following", &Settings::following, W::null_when_none)
            .field("instance_versions_migrated", &Settings::instance_versions_migrated)
            .field("game_architecture", &Settings::game_architecture)
            .field("instance", &Settings::instance, W::when_set)
            .field("minecraft_dir", &Settings::minecraft_dir, W::null_when_none)
            .field("server_dir", &Settings::server_dir, W::null_when_none)
            .field("install_new_versions", &Settings::install_new_versions, W::null_when_none)
            .field("prune_old_versions", &Settings::prune_old_versions, W::when_set)
            .field("keep_versions", &Settings::keep_versions, W::when_set)
            .field("skip_opening", &Settings::skip_opening)
            .field("desktop_entry", &Settings::desktop_entry, W::when_set)
            .field("game_args", &Settings::game_args, W::when_not_empty)
            .field("proxy", &Settings::proxy, W::when_set)
            .field("appearance", &Settings::appearance)
            .field("ping_notice_seen", &Settings::ping_notice_seen)
            .field("ping_off", &Settings::ping_off)
            .custom("effects", read_effects, write_effects)
            .field("welcomed", &Settings::welcomed)
            .field("owner_notice_seen", &Settings::owner_notice_seen)
            .field("partner_seen_secs", &Settings::partner_seen_secs)
            .field("partner_hidden", &Settings::partner_hidden)
            .field("while_playing", &Settings::while_playing)
            .field("accent", &Settings::accent)
            .field("glass", &Settings::glass, W::when_set)
            .field("blur", &Settings::blur, W::when_set)
            .field("theme", &Settings::theme, W::when_set)
            .field("performance", &Settings::performance, W::when_set)
            .field("background", &Settings::background, W::when_set)
            .field("language", &Settings::language, W::when_set)
            .field("mods_auto_update", &Settings::mods_auto_update, W::when_set)
            .field("native_mods_allowed_at", &Settings::native_mods_allowed_at, W::when_set)
            .field("cache_limit_gib", &Settings::cache_limit_gib, W::when_set)
            .custom("theme_accents", read_theme_accents, write_theme_accents)
            .field("reduce_motion", &Settings::reduce_motion, W::when_set);
    return record;
  }

 private:
  // Not an object: all three default. A member that is not a boolean keeps its default.
  static std::expected<void, std::string> read_effects(const Json& j, Settings& out) {
    out.effects = Effects{};
    if (!j.is_object()) return {};
    auto take = [&](const char* key, bool& into) {
      if (auto it = j.find(key); it != j.end() && it->is_boolean()) into = it->get<bool>();
    };
    take("glow", out.effects.glow);
    take("gradients", out.effects.gradients);
    take("sheen", out.effects.sheen);
    return {};
  }
  static std::optional<OrderedJson> write_effects(const Settings& in) {
    OrderedJson o = OrderedJson::object();
    o["glow"] = in.effects.glow;
    o["gradients"] = in.effects.gradients;
    o["sheen"] = in.effects.sheen;
    return o;
  }
  // Not an object: empty. A member that is no accent is dropped.
  static std::expected<void, std::string> read_theme_accents(const Json& j, Settings& out) {
    out.theme_accents.clear();
    if (!j.is_object()) return {};
    for (auto it = j.begin(); it != j.end(); ++it)
      if (auto accent = settings_file::deserialize_accent(it.value())) out.theme_accents[it.key()] = *accent;
    return {};
  }
  static std::optional<OrderedJson> write_theme_accents(const Settings& in) {
    if (in.theme_accents.empty()) return std::nullopt;
    OrderedJson o = OrderedJson::object();
    for (const auto& [theme, accent] : in.theme_accents) o[theme] = themes::format_colour(accent);
    return o;
  }
};

}  // namespace corvane::json

namespace corvane {
namespace {

// "nightly-" followed by a date dddd-dd-dd.
bool is_nightly_tag(std::string_view tag) {
  if (!tag.starts_with("nightly-")) return false;
  std::string_view date = tag.substr(8);
  if (date.size() < 10) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    bool dash = i == 4 || i == 7;
    if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return false;
  }
  return true;
}

std::string errno_text(int err) { return std::strerror(err); }

bool blank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

std::mutex& save_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Deeper values are refused while parsing, before anything walks them recursively.
constexpr int nesting_limit = 128;

// The text as a JSON value, parsed once; a library failure of any kind (a number beyond
// range too) is an error.
std::expected<json::Json, std::string> parse_document(std::string_view text) {
  struct TooDeep {};
  try {
    return json::Json::parse(text, [](int depth, json::Json::parse_event_t, json::Json&) {
      if (depth > nesting_limit) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return std::unexpected(fmt::format("values are nested deeper than {} levels", nesting_limit));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<Settings, std::string> decode(const json::Json& j) {
  auto settings = json::RecordOf<Settings>::get().read(j);
  if (!settings) return settings;
  // Files from before themes: the light look became the taiga theme.
  if (settings->appearance == Appearance::light) {
    settings->theme = "taiga";
    settings->accent = themes::accent_for_theme("taiga", settings->theme_accents);
    settings->appearance = Appearance::dark;
  }
  return settings;
}

// Keeps a file that is about to be replaced but could not be used as settings: a hard link
// keeps settings.json in place until the new one is renamed over it.
std::expected<void, std::string> keep_aside(const std::filesystem::path& file) {
  auto bad = file;
  bad += ".bad";
  if (::unlink(bad.c_str()) != 0 && errno != ENOENT) return std::unexpected(fmt::format("{}: {}", bad.string(), errno_text(errno)));
  if (::link(file.c_str(), bad.c_str()) == 0) return {};
  // A file of another owner may not be linked; moving it keeps it all the same.
  if (::rename(file.c_str(), bad.c_str()) == 0) return {};
  return std::unexpected(fmt::format("{}: {}", bad.string(), errno_text(errno)));
}

}  // namespace

void Settings::follow_if_newest(const std::vector<std::string>& installed) {
  if (!selected || !is_nightly_tag(*selected)) return;
  for (const auto& tag : installed) {
    if (!is_nightly_tag(tag)) continue;
    if (!following && tag == *selected) following = selected;
    return;
  }
}

void Settings::reconcile_selected(const std::vector<std::string>& installed) {
  if (selected && std::find(installed.begin(), installed.end(), *selected) != installed.end()) return;
  selected = release_selection::pick_installed_build(true, installed, std::nullopt);
  following = selected;
}

bool Settings::set_selected_version(std::string_view tag, const release_selection::InstallOptions& options) {
  using release_selection::AfterInstall;
  AfterInstall answer = release_selection::selection_after_install(selected, following, tag, options);
  if (answer == AfterInstall::keep) return false;
  selected = std::string(tag);
  following = answer == AfterInstall::select_and_follow ? selected : std::nullopt;
  return true;
}

void Settings::copy_version_choice(const Settings& from) {
  selected = from.selected;
  following = from.following;
}

Language Settings::effective_language() const {
  if (language && static_cast<std::uint8_t>(*language) < i18n::language_count) return *language;
  return static_cast<Language>(i18n::system_language());
}

namespace settings_file {

std::filesystem::path path() { return data_location::launcher_home() / "settings.json"; }

std::expected<themes::Accent, std::string> deserialize_accent(const json::Json& value) {
  if (!value.is_string())
    return std::unexpected(fmt::format("invalid type: {}, expected an accent colour", json::detail::type_name(value)));
  return themes::parse_colour(value.get_ref<const std::string&>());
}

std::expected<Settings, std::string> parse_settings(std::string_view text) {
  auto j = parse_document(text);
  if (!j) return std::unexpected(j.error());
  return decode(*j);
}

Loaded read(const std::function<std::vector<std::string>()>& installed) {
  Loaded loaded;
  const auto file = path();
  auto text = files::read_raw(file, size_limit);
  if (!text) {
    loaded.settings.instance_versions_migrated = true;
    std::error_code ec;
    // A dangling link is no missing file: a save must not replace it unnoticed.
    if (!text.error().missing() || std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
      loaded.read_error = fmt::format("{}: {}", file.string(), text.error().reason);
    return loaded;
  }
  auto j = parse_document(*text);
  if (!j) {
    loaded.parse_error = fmt::format("{}: {}", file.string(), j.error());
    return loaded;
  }
  if (auto settings = decode(*j))
    loaded.settings = std::move(*settings);
  else
    loaded.parse_error = fmt::format("{}: {}", file.string(), settings.error());
  // Files written before `following` existed.
  if (j->is_object() && !j->contains("following")) loaded.settings.follow_if_newest(installed());
  return loaded;
}

Loaded read() {
  return read([] { return backend::installed_versions(); });
}

Settings load_with_versions(const std::vector<std::string>& installed) {
  return read([&] { return installed; }).settings;
}

Settings load() { return read().settings; }

std::expected<Settings, std::string> load_checked() {
  auto loaded = read([] { return std::vector<std::string>{}; });
  if (loaded.read_error) return std::unexpected(std::move(*loaded.read_error));
  if (loaded.parse_error) return std::unexpected(std::move(*loaded.parse_error));
  return std::move(loaded.settings);
}

std::string serialize(const Settings& settings) { return json::RecordOf<Settings>::get().dump(settings); }

std::expected<void, std::string> save(const Settings& settings) {
  std::lock_guard lock(save_mutex());
  auto file = path();
  auto fail = [&](const std::string& error) { return std::unexpected(fmt::format("{}: {}", file.string(), error)); };
  std::string text;
  try {
    text = serialize(settings);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(ec.message());
  // A file that cannot be read or parsed would be lost for good: keep it beside.
  auto old = files::read_raw(file, size_limit);
  if (old ? !blank(*old) && !parse_settings(*old) : !old.error().missing()) {
    if (auto kept = keep_aside(file); !kept)
      return std::unexpected(fmt::format("{}: could not keep the damaged file: {}", file.string(), kept.error()));
  }
  auto written = files::write_atomic_raw(file, text, {.temp_name = "settings.{pid}.tmp", .owner_only = true});
  if (!written) return fail(errno_text(written.error()));
  return {};
}

std::expected<void, std::string> allow_native_mods_now(Settings& settings) {
  auto since_epoch = clock().wall_now().time_since_epoch();
  if (since_epoch.count() < 0) return std::unexpected(std::string("The system clock is set before 1970."));
  settings.native_mods_allowed_at =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  return save(settings);
}

}  // namespace settings_file
}  // namespace corvane
