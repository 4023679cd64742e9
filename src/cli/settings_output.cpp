#include "cli/settings_output.hpp"

#include <algorithm>

#include "i18n/languages.hpp"
#include "corvane/core/prepared_files.hpp"
#include "port_pack/net.hpp"
#include "backend/data_location.hpp"
#include "themes/themes.hpp"

namespace corvane::cli {

namespace {

using Json = nlohmann::ordered_json;

Json optional_path(const std::optional<std::filesystem::path>& v) { return v ? Json(v->string()) : Json(nullptr); }

}  // namespace

std::optional<std::filesystem::path> background_choice(const std::filesystem::path& launcher_home,
                                                       const std::optional<std::filesystem::path>& stored) {
  if (!stored) return std::nullopt;
  std::string name = stored->string();
  if (!name.starts_with("background-") || name.find_first_of("/\\") != std::string::npos) return std::nullopt;
  std::error_code ec;
  auto full = launcher_home / name;
  if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
  return full;
}

std::string join_command_words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    bool plain = !w.empty() && std::none_of(w.begin(), w.end(), [](char c) {
      return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '"' || c == '\'' ||
             c == '\\' || static_cast<unsigned char>(c) >= 0x80;
    });
    if (plain) {
      out += w;
      continue;
    }
    out += '"';
    for (char c : w) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

Json settings_rows(const Settings& s) {
  Json rows = Json::object();
  // The version the selected instance plays comes from the instance list, which the
  // command line cannot read yet.
  rows["selected_version"] = nullptr;
  rows["game_architecture"] = std::string(to_string(s.game_architecture));
  rows["minecraft_dir"] = optional_path(s.minecraft_dir);
  rows["server_dir"] = (s.server_dir ? *s.server_dir : data_location::launcher_home() / "server").string();
  rows["install_new_versions"] = s.install_new_versions.value_or(true);
  rows["prune_old_versions"] = s.prune_old_versions.value_or(true);
  rows["keep_versions"] = std::max<std::uint64_t>(1, s.keep_versions.value_or(2));
  rows["opening_animation"] = !s.skip_opening;
  rows["game_args"] = join_command_words(s.game_args);
  // The password never shows.
  rows["proxy"] = s.proxy ? Json(port_pack::net::redact_proxy(*s.proxy)) : Json(nullptr);
  rows["desktop_entry"] = s.desktop_entry.value_or(true);
  rows["while_playing"] = std::string(to_string(s.while_playing));
  rows["language"] = !s.language || *s.language == Language::automatic
                         ? std::string("system")
                         : std::string(i18n::language_code(static_cast<std::uint8_t>(*s.language)));
  rows["accent"] = themes::format_colour(s.accent);
  rows["background"] = optional_path(background_choice(data_location::launcher_home(), s.background));
  rows["cache_limit_gib"] = s.cache_limit_gib.value_or(25);
  rows["no_ai"] = prepared_files::read_extras(data_location::game_home());
  return rows;
}

std::string settings_text(const Json& rows) {
  std::string out;
  for (const auto& [key, value] : rows.items())
    out += key + ": " + value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  return out;
}

}  // namespace corvane::cli
