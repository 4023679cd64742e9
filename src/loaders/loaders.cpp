#include "loaders/loaders.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "backend/endpoints.hpp"
#include "corvane/base/text.hpp"
#include "loaders/version_order.hpp"
#include "mojang/mojang.hpp"

namespace corvane::loaders {

namespace {

// A quoted literal as the user reads it in a message: quotes and backslashes escaped.
std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
      continue;
    }
    out += c;
  }
  out += '"';
  return out;
}

// The numbers of a version's release part ("1.2.3" of "1.2.3-beta+x").
std::vector<std::uint64_t> release_numbers(std::string_view version) {
  auto end = version.find('-');
  if (end == std::string_view::npos) end = version.find('+');
  std::vector<std::uint64_t> numbers;
  for (auto part : text::split(version.substr(0, end), '.')) numbers.push_back(text::parse_u64(part).value_or(0));
  return numbers;
}

}  // namespace

std::string url_error(std::string_view url, std::string_view error) { return fmt::format("{} {}", url, error); }

std::string first_word(std::string_view body) {
  const std::string text = text::lossy_utf8(body);
  std::string_view rest = text;
  std::string word;
  bool started = false;
  while (!rest.empty()) {
    const auto step = text::decode_utf8(rest);
    const bool blank = step.valid && text::is_white_space(step.code_point);
    if (blank && started) break;
    if (!blank) {
      started = true;
      word.append(rest.substr(0, step.length));
    }
    rest.remove_prefix(step.length);
  }
  return word;
}

GameTarget game_target(std::string_view minecraft, const std::optional<Loader>& loader) {
  GameTarget target{std::string(minecraft), std::nullopt};
  if (loader) target.loader = std::string(kind_name(loader->kind));
  return target;
}

std::string_view kind_name(LoaderKind kind) {
  switch (kind) {
    case LoaderKind::fabric: return "fabric";
    case LoaderKind::quilt: return "quilt";
    case LoaderKind::forge: return "forge";
    case LoaderKind::neoforge: return "neoforge";
  }
  return "fabric";
}

std::string_view display_name(LoaderKind kind) {
  switch (kind) {
    case LoaderKind::fabric: return "Fabric";
    case LoaderKind::quilt: return "Quilt";
    case LoaderKind::forge: return "Forge";
    case LoaderKind::neoforge: return "NeoForge";
  }
  return "Fabric";
}

std::expected<LoaderKind, std::string> parse_loader_kind(std::string_view text) {
  const auto trimmed = text::trim(text);
  const auto lower = text::ascii_lower(trimmed);
  for (auto kind : {LoaderKind::fabric, LoaderKind::quilt, LoaderKind::forge, LoaderKind::neoforge})
    if (lower == kind_name(kind)) return kind;
  return std::unexpected(fmt::format("No mod loader {}: fabric, quilt, forge or neoforge.", in_quotes(trimmed)));
}

std::string loader_version_id(LoaderKind kind, std::string_view loader_version, std::string_view minecraft_version) {
  switch (kind) {
    case LoaderKind::fabric:
    case LoaderKind::quilt: return fmt::format("{}-loader-{}-{}", kind_name(kind), loader_version, minecraft_version);
    case LoaderKind::forge: return fmt::format("{}-forge-{}", minecraft_version, loader_version);
    case LoaderKind::neoforge:
      if (minecraft_version == "1.20.1") return fmt::format("1.20.1-neoforge-{}", loader_version);
      return fmt::format("neoforge-{}", loader_version);
  }
  return {};
}

std::expected<std::string, std::string> maven_path(std::string_view coordinate) {
  std::string_view extension = "jar";
  std::string_view name = coordinate;
  if (auto at = coordinate.find('@'); at != std::string_view::npos) {
    extension = coordinate.substr(at + 1);
    name = coordinate.substr(0, at);
  }
  const auto parts = text::split(name, ':');
  if (parts.size() != 3 && parts.size() != 4)
    return std::unexpected(fmt::format("Bad library name {}", in_quotes(coordinate)));
  std::string group(parts[0]);
  std::replace(group.begin(), group.end(), '.', '/');
  const std::string file = parts.size() == 4
                               ? fmt::format("{}-{}-{}.{}", parts[1], parts[2], parts[3], extension)
                               : fmt::format("{}-{}.{}", parts[1], parts[2], extension);
  return fmt::format("{}/{}/{}/{}", group, parts[1], parts[2], file);
}

bool newer_version(std::string_view a, std::string_view b) {
  const auto na = release_numbers(a);
  const auto nb = release_numbers(b);
  const std::size_t shared = std::min(na.size(), nb.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (na[i] != nb[i]) return na[i] > nb[i];
  if (na.size() != nb.size()) return na.size() > nb.size();
  const auto da = a.find('-');
  const auto db = b.find('-');
  if ((da == std::string_view::npos) != (db == std::string_view::npos)) return da == std::string_view::npos;
  if (da == std::string_view::npos) return false;
  // The pre-release parts, piece by piece: numbers as numbers, else as text.
  const auto pa = text::split(a.substr(da + 1), '.');
  const auto pb = text::split(b.substr(db + 1), '.');
  for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
    const auto xa = text::parse_u64(pa[i]);
    const auto xb = text::parse_u64(pb[i]);
    if (xa && xb) {
      if (*xa != *xb) return *xa > *xb;
    } else if (pa[i] != pb[i]) {
      return pa[i] > pb[i];
    }
  }
  return pa.size() > pb.size();
}

std::expected<std::vector<LoaderVersion>, std::string> parse_loader_version_list(std::string_view text) {
  auto parsed = mojang::parse_json(text);
  if (!parsed) return std::unexpected(fmt::format("The loader's version list: {}", parsed.error()));
  if (!parsed->is_array()) return std::unexpected(std::string("The loader's version list is not a list"));
  std::vector<LoaderVersion> list;
  for (const auto& element : *parsed) {
    if (!element.is_object()) continue;
    auto loader = element.find("loader");
    if (loader == element.end() || !loader->is_object()) continue;
    auto version = loader->find("version");
    if (version == loader->end() || !version->is_string()) continue;
    LoaderVersion entry{version->get<std::string>(), false};
    auto stable = loader->find("stable");
    entry.stable = stable != loader->end() && stable->is_boolean() ? stable->get<bool>()
                                                                   : entry.version.find('-') == std::string::npos;
    list.push_back(std::move(entry));
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const LoaderVersion& a, const LoaderVersion& b) { return newer_version(a.version, b.version); });
  return list;
}

std::string meta_base(LoaderKind kind) {
  if (kind == LoaderKind::quilt) return endpoints::url(endpoints::quilt_meta) + "/v3";
  return endpoints::url(endpoints::fabric_meta) + "/v2";
}
std::string maven_central_base() { return endpoints::url(endpoints::maven_central) + "/maven2"; }
std::string forge_repository() { return endpoints::url(endpoints::forge_maven); }
std::string neoforge_repository() { return endpoints::url(endpoints::neoforge_maven) + "/releases"; }

std::expected<void, std::string> check_version_text(std::string_view what, std::string_view version) {
  bool bad = version.empty() || version == "." || version.find("..") != std::string_view::npos;
  for (char c : version) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '/' || c == '\\' || c == '?' || c == '#' || c == '%') bad = true;
  }
  if (bad) return std::unexpected(fmt::format("{} {} can't be a version", what, in_quotes(version)));
  return {};
}

std::expected<std::vector<LoaderVersion>, std::string> loader_versions(LoaderKind kind,
                                                                       std::string_view minecraft_version,
                                                                       const sources::Fetcher& fetcher) {
  std::vector<LoaderVersion> list;
  if (kind == LoaderKind::forge || kind == LoaderKind::neoforge) {
    auto found = forge_versions(kind, minecraft_version, fetcher);
    if (!found) return std::unexpected(found.error());
    list = std::move(*found);
  } else {
    if (auto checked = check_version_text("Minecraft", minecraft_version); !checked)
      return std::unexpected(checked.error());
    const std::string base = meta_base(kind);
    const std::string address = fmt::format("{}/versions/loader/{}", base, minecraft_version);
    auto body = fetcher.fetch(address);
    if (!body) {
      const auto& error = body.error();
      // The engine's texts add the reason phrase ("answered 404 Not Found").
      auto answered = [&](int status) {
        const auto text = fmt::format("{} answered {}", address, status);
        return error == text || error.starts_with(text + " ");
      };
      if (!answered(400) && !answered(404)) return std::unexpected(error);
      // An unknown Minecraft version is told apart from a service fault by the game list.
      auto games = fetcher.fetch(fmt::format("{}/versions/game", base));
      if (!games) return std::unexpected(error);
      auto parsed = mojang::parse_json(text::lossy_utf8(*games));
      if (!parsed || !parsed->is_array()) return std::unexpected(error);
      for (const auto& game : *parsed) {
        if (!game.is_object() || !game.contains("version") || !game["version"].is_string())
          return std::unexpected(error);
        if (game["version"].get<std::string>() == minecraft_version) return std::unexpected(error);
      }
    } else {
      auto parsed = parse_loader_version_list(text::lossy_utf8(*body));
      if (!parsed) return std::unexpected(parsed.error());
      list = std::move(*parsed);
    }
  }
  if (list.empty())
    return std::unexpected(
        fmt::format("{} has no loader for Minecraft {}.", display_name(kind), minecraft_version));
  return list;
}

std::expected<std::string, std::string> pick_loader_version(LoaderKind kind, const std::vector<LoaderVersion>& list,
                                                            const std::optional<std::string>& requested) {
  const bool latest = !requested || text::trim(*requested) == "latest";
  if (!list.empty()) {
    if (latest) {
      for (const auto& entry : list)
        if (entry.stable) return entry.version;
      return list.front().version;
    }
    const auto wanted = text::trim(*requested);
    for (const auto& entry : list)
      if (entry.version == wanted) return entry.version;
  }
  return std::unexpected(fmt::format("{} has no loader {} for this Minecraft version.", display_name(kind),
                                     requested ? *requested : std::string("latest")));
}

std::expected<std::pair<std::string, LoaderKind>, std::string> resolve_loader_version(
    std::string_view kind_text, std::string_view minecraft_version, const std::optional<std::string>& requested) {
  auto kind = parse_loader_kind(kind_text);
  if (!kind) return std::unexpected(kind.error());
  const mojang::EngineFetcher fetcher;
  auto list = loader_versions(*kind, minecraft_version, fetcher);
  if (!list) return std::unexpected(list.error());
  auto picked = pick_loader_version(*kind, *list, requested);
  if (!picked) return std::unexpected(picked.error());
  return std::pair{std::move(*picked), *kind};
}

std::vector<Listed> forge_listed_versions(const std::vector<std::string>& names, std::string_view minecraft,
                                          const std::optional<std::string>& recommended) {
  std::optional<version_order::VersionKey> ceiling;
  if (recommended) ceiling = version_order::version_key(*recommended);
  const std::string prefix = fmt::format("{}-", minecraft);
  std::vector<Listed> out;
  for (const auto& name : names) {
    if (!name.starts_with(prefix)) continue;
    auto version = name.substr(prefix.size());
    bool stable = !ceiling || version_order::version_key(version) <= *ceiling;
    out.push_back({std::move(version), stable});
  }
  return out;
}

}  // namespace corvane::loaders
