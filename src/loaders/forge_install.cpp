#include "loaders/forge_install.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "corvane/base/digest.hpp"
#include "corvane/base/text.hpp"

namespace corvane::forge_install {

namespace {

std::vector<Json> array_items(const Json& object, std::string_view key) {
  std::vector<Json> items;
  if (!object.is_object()) return items;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return items;
  for (const auto& item : *it) items.push_back(item);
  return items;
}

void remove_scratch(const std::filesystem::path& scratch) {
  // remove_all does not follow links: a link inside points wherever it likes and stays there.
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

InstallerCoordinates installer_coordinates(loaders::LoaderKind kind, std::string_view loader_version,
                                           std::string_view minecraft_version) {
  const bool neoforge = kind == loaders::LoaderKind::neoforge;
  const bool old_neoforge = neoforge && minecraft_version == "1.20.1";
  const std::string base = neoforge ? loaders::neoforge_repository() : loaders::forge_repository();
  const std::string group = neoforge ? "net/neoforged" : "net/minecraftforge";
  const std::string artifact = neoforge && !old_neoforge ? "neoforge" : "forge";
  const std::string version = neoforge && !old_neoforge ? std::string(loader_version)
                                                        : fmt::format("{}-{}", minecraft_version, loader_version);
  InstallerCoordinates coordinates;
  coordinates.relative_path = fmt::format("{0}/{1}/{2}/{1}-{2}-installer.jar", group, artifact, version);
  coordinates.url = fmt::format("{}/{}", base, coordinates.relative_path);
  return coordinates;
}

std::expected<std::string, std::string> install(loaders::LoaderKind kind, std::string_view loader_version,
                                                std::string_view minecraft_version,
                                                const loaders::InstallContext& context) {
  const auto display = loaders::display_name(kind);
  const auto& fetcher = *context.fetcher;
  const auto& root = context.game_root;
  auto report = [&](const std::string& line) {
    if (context.progress) context.progress(line);
  };

  const auto coordinates = installer_coordinates(kind, loader_version, minecraft_version);
  auto relative = mojang::checked_relative_path(coordinates.relative_path, "the installer's address");
  if (!relative) return std::unexpected(relative.error());
  const auto installer_file = root / "libraries" / *relative;

  // The repository's digest of the jar: the jar is unsigned, so this is what it is checked
  // against on every install (and why the repository is reached over https).
  auto digest_body = fetcher.fetch(coordinates.url + ".sha1");
  if (!digest_body) return std::unexpected(digest_body.error());
  const std::string expected = loaders::first_word(*digest_body);
  if (expected.empty() || sources::file_sha1(installer_file) != expected) {
    report(fmt::format("Downloading the {} {} installer", display, loader_version));
    auto bytes = fetcher.fetch(coordinates.url);
    if (!bytes) return std::unexpected(loaders::url_error(coordinates.url, bytes.error()));
    // The digest comes from the same repository as the jar: a check, not a pin, and the text
    // says so.
    if (const auto actual = digest::sha1_hex(*bytes); actual != expected)
      return std::unexpected(loaders::url_error(
          coordinates.url, fmt::format("does not match the digest its repository lists (sha1 {})", actual)));
    if (auto written = sources::write_file(installer_file, *bytes); !written) return std::unexpected(written.error());
  }

  auto installer = Archive::open(installer_file);
  if (!installer) return std::unexpected(installer.error());
  auto profile = read_archive_json(*installer, "install_profile.json");
  if (!profile) return std::unexpected(profile.error());
  if (!profile->is_object())
    return std::unexpected(fmt::format("{}: install_profile.json is not a JSON object", installer_file.string()));
  if (profile->contains("versionInfo"))
    return std::unexpected(fmt::format("{} {} has an installer from before Minecraft 1.12.2, which Corvane can't run yet.",
                                       display, loader_version));
  auto minecraft = profile->find("minecraft");
  if (minecraft == profile->end() || !minecraft->is_string() ||
      minecraft->get_ref<const std::string&>() != minecraft_version)
    return std::unexpected(fmt::format("{} {} is for Minecraft {}, not {}", display, loader_version,
                                       minecraft == profile->end() ? std::string("null") : minecraft->dump(),
                                       minecraft_version));

  std::string version_entry = "/version.json";
  if (auto json = profile->find("json"); json != profile->end() && json->is_string()) version_entry = *json;
  auto version_file = read_archive_json(*installer, version_entry);
  if (!version_file) return std::unexpected(version_file.error());
  if (!version_file->is_object())
    return std::unexpected(fmt::format("{}: {} is not a JSON object", installer_file.string(), version_entry));

  auto entries = array_items(*profile, "libraries");
  for (auto& entry : array_items(*version_file, "libraries")) entries.push_back(std::move(entry));
  report(fmt::format("Downloading {} {} ({} libraries)", display, loader_version, entries.size()));
  auto pending = install_libraries(entries, root, *installer, fetcher);
  if (!pending) return std::unexpected(pending.error());

  // Only this install uses it: installs of one version take turns (loaders::install).
  const auto scratch = root / ".corvane-install" / fmt::format("{}-{}", loaders::kind_name(kind), loader_version);
  remove_scratch(scratch);
  std::expected<void, std::string> patched;
  if (auto data = processor_data(*profile, *installer, minecraft_version, root, scratch); !data) {
    patched = std::unexpected(data.error());
  } else {
    patched = run_processors(*profile, *data,
                             {.game_root = root, .java = context.java, .progress = report, .cancel = context.cancel});
  }
  remove_scratch(scratch);
  if (!patched) return std::unexpected(patched.error());

  for (const auto& library : *pending) {
    auto sha1 = sources::file_sha1(library.file);
    if (!sha1 || (library.sha1 && *sha1 != *library.sha1))
      return std::unexpected(fmt::format("{}'s installer left {} missing or changed", display, library.file.string()));
  }

  if (auto libraries = version_file->find("libraries"); libraries != version_file->end() && libraries->is_array()) {
    for (auto& entry : *libraries) {
      auto artifact = library_artifact(entry);
      if (!artifact) return std::unexpected(artifact.error());
      Json downloads;
      downloads["path"] = artifact->path;
      downloads["url"] = artifact->url.value_or("");
      downloads["sha1"] = artifact->sha1.value_or("");
      entry["downloads"] = Json{{"artifact", std::move(downloads)}};
    }
  }
  const auto id = loaders::loader_version_id(kind, loader_version, minecraft_version);
  (*version_file)["id"] = id;
  (*version_file)["jar"] = id;

  auto folder_name = mojang::checked_relative_path(id, "the version id");
  if (!folder_name) return std::unexpected(folder_name.error());
  const auto folder = root / "versions" / *folder_name;
  const auto client_jar =
      root / "versions" / std::string(minecraft_version) / fmt::format("{}.jar", minecraft_version);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec) {
    // Through a partial file, so a reader never finds half a jar.
    const auto copy = folder / fmt::format("{}.jar", id);
    const auto partial = folder / fmt::format("{}.jar.{}.partial", id, ::getpid());
    std::filesystem::copy_file(client_jar, partial, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::rename(partial, copy, ec);
    if (ec) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
    }
  }
  if (ec) return std::unexpected(fmt::format("{}: {}", client_jar.string(), ec.message()));

  if (auto written = sources::write_file(folder / fmt::format("{}.json", id), version_file->dump(2)); !written)
    return std::unexpected(written.error());
  return id;
}

}  // namespace corvane::forge_install
