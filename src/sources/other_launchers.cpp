#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/folders.hpp"
#include "sources/sources.hpp"

namespace corvane::sources {

namespace fs = std::filesystem;

std::optional<UserFolders> known_user_folders() {
  const char* home = std::getenv("HOME");
  if (!home || !fs::path(home).is_absolute()) return std::nullopt;
  auto data = platform::roaming_app_data();
  if (!data) return std::nullopt;
  fs::path config = fs::path(home) / ".config";
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute()) config = xdg;
  return UserFolders{home, *data, config};
}

fs::path flatpak_path(const fs::path& home, std::string_view app, std::string_view sub) {
  return home / ".var/app" / std::string(app) / std::string(sub);
}

std::vector<Candidate> find_other_launcher_games(Platform platform, const UserFolders& f) {
  std::vector<Candidate> out;
  auto add = [&](const char* label, fs::path folder) { out.push_back({label, std::move(folder)}); };
  switch (platform) {
    case Platform::windows:
      add("the official launcher", f.data / ".minecraft");
      add("Prism Launcher", f.data / "PrismLauncher");
      add("Modrinth App", f.data / "ModrinthApp");
      add("ATLauncher", f.data / "ATLauncher");
      add("Dawn Client", f.data / ".dawn");
      break;
    case Platform::linux:
      add("the official launcher", f.home / ".minecraft");
      add("the official launcher", flatpak_path(f.home, "com.mojang.Minecraft", ".minecraft"));
      add("Prism Launcher", f.data / "PrismLauncher");
      add("Prism Launcher", flatpak_path(f.home, "org.prismlauncher.PrismLauncher", "data/PrismLauncher"));
      add("MultiMC", f.data / "multimc");
      add("Modrinth App", f.data / "ModrinthApp");
      add("Modrinth App", flatpak_path(f.home, "com.modrinth.ModrinthApp", "data/ModrinthApp"));
      add("ATLauncher", f.data / "atlauncher");
      add("ATLauncher", flatpak_path(f.home, "com.atlauncher.ATLauncher", "data/atlauncher"));
      add("Dawn Client", f.home / ".dawn");
      break;
    case Platform::macos:
      add("the official launcher", f.data / "minecraft");
      add("Prism Launcher", f.data / "PrismLauncher");
      add("MultiMC", f.data / "MultiMC");
      add("Modrinth App", f.data / "ModrinthApp");
      add("ATLauncher", f.data / "ATLauncher");
      add("Dawn Client", f.data / ".dawn");
      break;
  }
  add("Modrinth App", f.data / "com.modrinth.theseus");
  add("GDLauncher", f.data / "gdlauncher_carbon");
  add("GDLauncher", f.config / "gdlauncher_next");
  return out;
}

std::optional<fs::path> maven_path_checked(std::string_view coordinate) {
  std::string_view extension = "jar";
  if (auto at = coordinate.find('@'); at != std::string_view::npos) {
    extension = coordinate.substr(at + 1);
    coordinate = coordinate.substr(0, at);
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto end = coordinate.find(':', start);
    parts.push_back(coordinate.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  auto plain = [](std::string_view part) {
    return !part.empty() && part.find('/') == std::string_view::npos && part.find('\\') == std::string_view::npos &&
           part.find("..") == std::string_view::npos && part.find('\0') == std::string_view::npos;
  };
  if (!plain(extension) || !std::all_of(parts.begin(), parts.end(), plain)) return std::nullopt;
  std::string group(parts[0]);
  std::replace(group.begin(), group.end(), '.', '/');
  const std::string classifier = parts.size() == 4 ? "-" + std::string(parts[3]) : "";
  return fs::path(fmt::format("{0}/{1}/{2}/{1}-{2}{3}.{4}", group, parts[1], parts[2], classifier, extension));
}

namespace {

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool accepted(const MinecraftPin& pin, const fs::path& file) {
  auto digest = file_sha1(file);
  return digest && std::find(pin.accepted.begin(), pin.accepted.end(), *digest) != pin.accepted.end();
}

std::string shown_under(const fs::path& folder, const fs::path& path) {
  auto relative = path.lexically_relative(folder);
  if (relative.empty() || *relative.begin() == "..") return path.string();
  return relative.string();
}

}  // namespace

std::expected<FoundGame, std::string> find_client_in_folder(const fs::path& folder, const MinecraftPin& pin) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::unexpected("the folder doesn't exist");
  const std::string& v = pin.version;
  // Names from the pin become path parts: only a plain name is looked for.
  if (!files::safe_component(v)) return std::unexpected(fmt::format("no Minecraft {} client jar", v));
  std::optional<fs::path> first_other;
  for (const auto& root : {folder, folder / "meta", folder / "data", folder / "datastore", folder / "cache/minecraft"}) {
    std::vector<fs::path> candidates;
    auto add = [&](fs::path candidate) {
      if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
        candidates.push_back(std::move(candidate));
    };
    if (auto meta = files::read(root / fmt::format("meta/net.minecraft/{}.json", v), 1 << 20)) {
      try {
        auto json = nlohmann::json::parse(*meta);
        if (json.is_object() && json.contains("mainJar") && json["mainJar"].is_object() &&
            json["mainJar"].contains("name") && json["mainJar"]["name"].is_string())
          if (auto path = maven_path_checked(json["mainJar"]["name"].get<std::string>()))
            candidates.push_back(fs::path("libraries") / *path);
      } catch (const std::exception&) {
      }
    }
    add(fmt::format("versions/{0}/{0}.jar", v));
    add(fmt::format("libraries/com/mojang/minecraft/{0}/minecraft-{0}-client.jar", v));
    add(fmt::format("libraries/net/minecraft/client/{0}/client-{0}.jar", v));
    std::vector<std::string> named;
    for (fs::directory_iterator it(root / "versions", ec), end; !ec && it != end; it.increment(ec)) {
      auto name = it->path().filename().string();
      if (text::valid_utf8(name) && name.starts_with(v + "-")) named.push_back(name);
    }
    ec.clear();
    std::sort(named.begin(), named.end());
    for (const auto& name : named) add(fmt::format("versions/{0}/{0}.jar", name));

    for (const auto& candidate : candidates) {
      const auto path = root / candidate;
      if (!is_file(path)) continue;
      auto digest = file_sha1(path);
      if (digest && *digest == pin.client_sha1) {
        FoundGame found{root, path, std::nullopt};
        const auto version_file = root / fmt::format("versions/{0}/{0}.json", v);
        if (is_file(version_file) && accepted(pin, version_file)) found.version_file = version_file;
        return found;
      }
      if (!first_other) first_other = path;
    }
  }
  if (first_other)
    return std::unexpected(fmt::format("{} is not the {} release Corvane was made for", shown_under(folder, *first_other), v));
  for (const auto& root : {folder, folder / "meta", folder / "data", folder / "datastore", folder / "cache/minecraft"}) {
    const auto version_file = root / fmt::format("versions/{0}/{0}.json", v);
    if (is_file(version_file))
      return std::unexpected(fmt::format("{} is here but not the game itself: play {} once in that launcher to download it",
                                         shown_under(folder, version_file), v));
  }
  return std::unexpected(fmt::format("no Minecraft {} client jar", v));
}

std::string not_found_text(std::string_view version, const std::vector<std::pair<fs::path, std::string>>& tried,
                           const fs::path& chosen) {
  std::string out = fmt::format("Minecraft {} was not found. Corvane looked in:", version);
  for (const auto& [path, reason] : tried) out += fmt::format("\n  {} ({})", path.string(), reason);
  out += "\nTo fix it:";
  static const std::vector<std::pair<std::string_view, std::string_view>> names{
      {"dawn", "Dawn Client"},         {".dawn", "Dawn Client"},
      {"multimc", "MultiMC"},          {"MultiMC", "MultiMC"},
      {"atlauncher", "ATLauncher"},    {"ATLauncher", "ATLauncher"},
      {"ModrinthApp", "the Modrinth App"}, {"com.modrinth.theseus", "the Modrinth App"},
      {"PrismLauncher", "Prism Launcher"}, {"gdlauncher_next", "GDLauncher"},
      {"gdlauncher_carbon", "GDLauncher"}};
  std::optional<std::string_view> launcher;
  for (fs::path at = chosen; !launcher; at = at.parent_path()) {
    auto name = at.filename().string();
    for (const auto& [folder, label] : names)
      if (name == folder) launcher = label;
    if (!at.has_relative_path() || at.parent_path() == at) break;
  }
  if (launcher) {
    out += fmt::format(
        "\n  \u2022 Launch the {0} instance once in {1} so it downloads the game, then prepare again.\n  \u2022 Or choose "
        "the folder {1} keeps Minecraft {0} in (Minecraft folder \u203a Choose\u2026 in the launcher, --minecraft on the "
        "command line).",
        version, *launcher);
  } else {
    out += fmt::format(
        "\n  \u2022 Play {0} once in the official Minecraft launcher, or in Prism Launcher, MultiMC, the Modrinth App, "
        "ATLauncher, GDLauncher or Dawn Client, then prepare again.\n  \u2022 Or choose the folder where your launcher "
        "keeps Minecraft {0} (Minecraft folder \u203a Choose\u2026 in the launcher, --minecraft on the command line).",
        version);
  }
  return out;
}

}  // namespace corvane::sources
