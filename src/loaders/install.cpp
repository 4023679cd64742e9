#include <fmt/format.h>

#include "backend/endpoints.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/file_lock.hpp"
#include "loaders/forge_install.hpp"
#include "loaders/loaders.hpp"
#include "mojang/mojang.hpp"

namespace corvane::loaders {

namespace {

// A repository named by a profile: https, or one of the origins this launcher is pointed at
// (a test's or a mirror's plain http on 127.0.0.1 included).
bool trusted_repository(std::string_view base) {
  if (base.starts_with("https://")) return true;
  for (const auto& origin : {endpoints::url(endpoints::fabric_meta), endpoints::url(endpoints::quilt_meta),
                             endpoints::url(endpoints::forge_maven), endpoints::url(endpoints::neoforge_maven),
                             endpoints::url(endpoints::maven_central)})
    if (base == origin || base.starts_with(origin + "/")) return true;
  return false;
}

std::expected<std::string, std::string> install_profile(const Loader& loader, std::string_view minecraft,
                                                        const InstallContext& context) {
  const auto display = display_name(loader.kind);
  const auto& fetcher = *context.fetcher;
  const std::string address =
      fmt::format("{}/versions/loader/{}/{}/profile/json", meta_base(loader.kind), minecraft, loader.version);
  auto body = fetcher.fetch(address);
  if (!body) return std::unexpected(body.error());
  auto parsed = mojang::parse_ordered_json(*body);
  if (!parsed) return std::unexpected(fmt::format("{}'s profile: {}", display, parsed.error()));
  auto& profile = *parsed;
  if (!profile.is_object()) return std::unexpected(fmt::format("{}'s profile: not an object", display));
  auto inherits = profile.find("inheritsFrom");
  if (inherits == profile.end() || !inherits->is_string() || inherits->get_ref<const std::string&>() != minecraft)
    return std::unexpected(fmt::format("{}'s profile is for {}, not Minecraft {}", display,
                                       inherits == profile.end() ? std::string("null") : inherits->dump(), minecraft));
  auto id = profile.find("id");
  if (id == profile.end() || !id->is_string()) return std::unexpected(fmt::format("{}'s profile has no id", display));
  const std::string version_id = id->get<std::string>();
  auto libraries = profile.find("libraries");
  if (libraries == profile.end() || !libraries->is_array())
    return std::unexpected(fmt::format("{}'s profile has no libraries", display));
  if (context.progress)
    context.progress(fmt::format("Downloading {} {} ({} libraries)", display, loader.version, libraries->size()));

  const auto library_root = context.game_root / "libraries";
  for (auto& library : *libraries) {
    auto name = library.is_object() ? library.find("name") : library.end();
    if (!library.is_object() || name == library.end() || !name->is_string())
      return std::unexpected(std::string("A library has no name"));
    auto path = maven_path(name->get<std::string>());
    if (!path) return std::unexpected(path.error());
    std::string base = maven_central_base();
    if (auto url = library.find("url"); url != library.end() && url->is_string()) base = url->get<std::string>();
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!trusted_repository(base))
      return std::unexpected(fmt::format("{} names the repository {}, which is not https", display, base));
    const std::string address = fmt::format("{}/{}", base, *path);
    std::string expected;
    if (auto sha1 = library.find("sha1"); sha1 != library.end() && sha1->is_string()) {
      expected = sha1->get<std::string>();
    } else {
      auto companion = fetcher.fetch(address + ".sha1");
      if (!companion) return std::unexpected(companion.error());
      expected = first_word(*companion);
    }
    auto relative = mojang::checked_relative_path(*path, "the loader's profile");
    if (!relative) return std::unexpected(relative.error());
    const auto target = library_root / *relative;
    if (expected.empty() || sources::file_sha1(target) != expected) {
      auto bytes = sources::fetch_pinned(fetcher, address, expected);
      if (!bytes) return std::unexpected(url_error(address, bytes.error()));
      if (auto written = sources::write_file(target, *bytes); !written) return std::unexpected(written.error());
    }
    mojang::OrderedJson artifact;
    artifact["path"] = *path;
    artifact["url"] = address;
    artifact["sha1"] = expected;
    library["downloads"] = mojang::OrderedJson{{"artifact", std::move(artifact)}};
  }

  auto folder = mojang::checked_relative_path(version_id, "the loader's profile");
  if (!folder) return std::unexpected(folder.error());
  const auto file = context.game_root / "versions" / *folder / fmt::format("{}.json", version_id);
  if (auto written = sources::write_file(file, profile.dump(2)); !written) return std::unexpected(written.error());
  return version_id;
}

}  // namespace

std::expected<std::string, std::string> install(const Loader& loader, std::string_view minecraft_version,
                                                const InstallContext& context) {
  // Both go into request paths and folder names.
  if (auto checked = check_version_text("Minecraft", minecraft_version); !checked)
    return std::unexpected(checked.error());
  if (auto checked = check_version_text(display_name(loader.kind), loader.version); !checked)
    return std::unexpected(checked.error());

  // Two installs of one version (in two launchers, or a window and a command) take turns, so
  // neither reads a scratch folder or a file the other is replacing.
  const auto locks = context.game_root / ".corvane-install";
  std::error_code ec;
  std::filesystem::create_directories(locks, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", locks.string(), ec.message()));
  const auto id = loader_version_id(loader.kind, loader.version, minecraft_version);
  auto lock = platform::FileLock::acquire(locks / (id + ".lock"), platform::FileLock::Mode::exclusive);
  if (!lock) return std::unexpected(lock.error());

  if (loader.kind == LoaderKind::forge || loader.kind == LoaderKind::neoforge)
    return forge_install::install(loader.kind, loader.version, minecraft_version, context);
  return install_profile(loader, minecraft_version, context);
}

}  // namespace corvane::loaders
