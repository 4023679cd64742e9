#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <system_error>

#include "corvane/base/files.hpp"
#include "sources/sources.hpp"

namespace corvane::sources {

namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::generic_category().message(errno); }

bool same_path(const fs::path& a, const fs::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code ec;
  auto real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return real;
}

}  // namespace

std::expected<FoundGame, std::string> check_game_folder(const MinecraftPin& pin,
                                                        const std::optional<fs::path>& second_libraries,
                                                        const MissingLibraryCheck& missing_library,
                                                        std::optional<std::string>& first_missing,
                                                        const fs::path& folder) {
  auto found = find_client_in_folder(folder, pin);
  if (!found || !found->version_file || !second_libraries || !missing_library) return found;
  if (auto missing = missing_library(found->root / "libraries", *found->version_file, *second_libraries)) {
    if (!first_missing) first_missing = *missing;
    return std::unexpected(fmt::format("its libraries are incomplete: {} is missing", *missing));
  }
  return found;
}

std::expected<void, std::string> remove_link(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  if (::unlink(path.c_str()) == 0) return {};
  // An empty folder left where a link belongs.
  if (::rmdir(path.c_str()) != 0) return std::unexpected(fmt::format("{}: {}", path.string(), errno_text()));
  return {};
}

std::expected<void, std::string> link_folder(const fs::path& target, const fs::path& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return std::unexpected(errno_text());
  return {};
}

std::expected<void, std::string> link_or_copy(const fs::path& source, const fs::path& link) {
  if (auto removed = remove_link(link); !removed) return removed;
  std::error_code ec;
  if (fs::is_directory(source, ec)) {
    if (auto linked = link_folder(source, link); !linked)
      return std::unexpected(fmt::format("{} \u2192 {}: {}", link.string(), source.string(), linked.error()));
    return {};
  }
  if (::link(source.c_str(), link.c_str()) == 0) return {};
  // Only reached when a hard link is refused; the largest game files are jars of some MiB.
  auto bytes = files::read(source, 1ull << 30);
  if (!bytes) return std::unexpected(fmt::format("{} \u2192 {}: {}", link.string(), source.string(), bytes.error()));
  if (auto written = write_file(link, *bytes); !written)
    return std::unexpected(fmt::format("{} \u2192 {}: {}", link.string(), source.string(), written.error()));
  return {};
}

std::vector<fs::path> linked_game_links(const fs::path& root) {
  std::error_code ec;
  const auto linked = root / "linked-minecraft";
  if (!fs::is_directory(fs::symlink_status(root, ec)) || !fs::is_directory(fs::symlink_status(linked, ec))) return {};
  return {linked / "libraries", linked / "assets"};
}

UseResult use_minecraft_from(const UseInputs& in) {
  const auto& c = in.chosen;
  const auto& v = in.pin.version;
  std::optional<std::string> first_missing;
  NotFound not_found;

  std::vector<fs::path> near;
  auto add_near = [&](const fs::path& path) {
    for (const auto& known : near)
      if (same_path(known, path)) return;
    near.push_back(path);
  };
  {
    fs::path at = c;
    for (int i = 0; i < 4 && !at.empty(); ++i) {
      add_near(at);
      if (at.parent_path() == at) break;
      at = at.parent_path();
    }
    std::optional<fs::path> extra;
    for (fs::path up = c; !up.empty(); up = up.parent_path()) {
      if (up.filename() == "instances") {
        if (up.has_parent_path() && up.parent_path() != up) extra = up.parent_path();
        break;
      }
      if (up.parent_path() == up) break;
    }
    if (!extra) {
      for (fs::path up = c; !up.empty(); up = up.parent_path()) {
        if (up.filename() == ".dawn") {
          extra = up;
          break;
        }
        if (up.parent_path() == up) break;
      }
    }
    if (extra) add_near(*extra);
  }

  std::optional<std::pair<std::string, FoundGame>> found;
  for (const auto& place : near) {
    auto checked = check_game_folder(in.pin, in.second_libraries, in.missing_library, first_missing, place);
    if (checked) {
      found.emplace("the chosen folder", std::move(*checked));
      break;
    }
    if (same_path(place, c)) not_found.tried.emplace_back(place, checked.error());
  }
  if (!found) {
    const auto chosen_real = resolved(c);
    for (const auto& candidate : in.candidates) {
      std::error_code ec;
      if (!fs::is_directory(candidate.folder, ec) || same_path(candidate.folder, c)) continue;
      if (chosen_real && resolved(candidate.folder) == chosen_real) continue;
      auto checked = check_game_folder(in.pin, in.second_libraries, in.missing_library, first_missing, candidate.folder);
      if (checked) {
        found.emplace(candidate.label, std::move(*checked));
        break;
      }
      not_found.tried.emplace_back(candidate.folder, fmt::format("{}: {}", candidate.label, checked.error()));
    }
  }
  if (!found) {
    not_found.first_missing = first_missing;
    return not_found;
  }
  const auto& [label, game] = *found;
  if (in.progress) in.progress(fmt::format("Using Minecraft {} from {} ({})", v, label, game.root.string()));

  const auto official_jar = game.root / fmt::format("versions/{0}/{0}.jar", v);
  const auto official_json = game.root / fmt::format("versions/{0}/{0}.json", v);
  if (game.client_jar == official_jar && game.version_file && *game.version_file == official_json)
    return UseFolder{game.root};

  // The version names folders inside the linked folder.
  if (!files::safe_component(v)) return UseFailed{fmt::format("The Minecraft version \"{}\" can't be a folder name", v)};
  const auto folder = in.linked / "versions" / v;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return UseFailed{fmt::format("{}: {}", folder.string(), ec.message())};
  const auto version_file = folder / (v + ".json");
  if (!game.version_file) {
    if (!in.fetcher) return UseFailed{fmt::format("{}: no way to download it", version_file.string())};
    if (auto ensured = ensure_version_file(in.pin, version_file, *in.fetcher, in.progress); !ensured)
      return UseFailed{ensured.error()};
  } else {
    // Copied through a temporary file, so a reader never sees half of it.
    auto bytes = files::read(*game.version_file, 16 << 20);
    if (!bytes) return UseFailed{bytes.error()};
    if (auto written = write_file(version_file, *bytes); !written) return UseFailed{written.error()};
  }
  if (auto linked = link_or_copy(game.client_jar, folder / (v + ".jar")); !linked) return UseFailed{linked.error()};
  for (const char* name : {"libraries", "assets"}) {
    const auto source = game.root / name;
    const auto link = in.linked / name;
    std::expected<void, std::string> step = fs::is_directory(source, ec) ? link_or_copy(source, link) : remove_link(link);
    if (!step) return UseFailed{step.error()};
  }
  return UseFolder{in.linked};
}

}  // namespace corvane::sources
