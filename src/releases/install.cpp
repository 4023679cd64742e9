#include "releases/install.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "backend/platform_archives.hpp"
#include "backend/release_tags.hpp"
#include "backend/versions.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/base/files.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "corvane/platform/process.hpp"
#include "github/client.hpp"
#include "i18n/i18n.hpp"
#include "mirror_catalog/lookups.hpp"
#include "mirror_catalog/mirror_catalog.hpp"
#include "release_mirror/maker.hpp"
#include "releases/hooks.hpp"
#include "releases/remove.hpp"
#include "releases/unpack.hpp"
#include "releases/vanilla_resources.hpp"
#include "releases/verified_download.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::releases {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view client_program = "corvane-client";

std::string system_text(const fs::path& path, int err) {
  return fmt::format("{}: {}", path.string(), std::strerror(err));
}

std::expected<void, std::string> write_small(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(system_text(path, errno));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(system_text(path, err));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return std::unexpected(system_text(path, errno));
  return {};
}

// The client program must be a plain executable ELF file: a link, a folder or a text
// file named like it is no build.
std::expected<void, std::string> check_client(const fs::path& root) {
  const fs::path program = root / client_program;
  struct stat st {};
  if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::unexpected(fmt::format("The download has no {}", client_program));
  if ((st.st_mode & S_IXUSR) == 0)
    return std::unexpected(fmt::format("The download's {} is not executable", client_program));
  char head[4] = {};
  int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const bool read = fd >= 0 && ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
  if (fd >= 0) ::close(fd);
  if (!read || std::string_view(head, 4) !=
                   "\x7f"
                   "ELF")
    return std::unexpected(fmt::format("The download's {} is not a Linux program", client_program));
  return {};
}

// The folder inside `unpacked` that holds the build.
std::expected<fs::path, std::string> build_root(const fs::path& unpacked) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(unpacked, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) return std::unexpected(fmt::format("{}: {}", unpacked.string(), ec.message()));
  if (entries.size() == 1 && entries.front().is_directory(ec) && !entries.front().is_symlink(ec))
    return entries.front().path();
  return unpacked;
}

// Puts the finished build in place of an older one of the same tag: the old build stops
// counting as installed, moves aside, the new one moves in, then the old one goes.
std::expected<void, std::string> replace_version(const run_leases::InstallLock& lock, const fs::path& root,
                                                 const fs::path& version, std::string_view tag) {
  struct stat st {};
  if (::lstat(version.c_str(), &st) != 0) {
    if (errno != ENOENT) return std::unexpected(system_text(version, errno));
    if (::rename(root.c_str(), version.c_str()) != 0) return std::unexpected(system_text(version, errno));
    return {};
  }
  if (!S_ISDIR(st.st_mode)) {
    // A file or link in the build's place: removed as an entry, never followed.
    if (::unlink(version.c_str()) != 0) return std::unexpected(system_text(version, errno));
    if (::rename(root.c_str(), version.c_str()) != 0) return std::unexpected(system_text(version, errno));
    return {};
  }
  auto folder = platform::open_folder(version);
  if (!folder) return std::unexpected(system_text(version, folder.error()));
  auto lease = run_leases::lock_lease(lock.root, folder->get(), true);
  if (!lease) {
    if (lease.error().kind == run_leases::LeaseError::Kind::busy)
      return std::unexpected(fmt::format("{} is running. Quit it first.", tag));
    return std::unexpected(run_leases::to_string(lease.error()));
  }
  const bool had_marker = ::unlinkat(folder->get(), ".installed", 0) == 0;
  if (!had_marker && errno != ENOENT) return std::unexpected(system_text(version / ".installed", errno));
  const fs::path aside = version.parent_path() / fmt::format(".{}.old-{}", tag, platform::current_process_id());
  (void)platform::remove_tree(aside);
  if (::rename(version.c_str(), aside.c_str()) != 0) return std::unexpected(system_text(version, errno));
  if (::rename(root.c_str(), version.c_str()) != 0) {
    int err = errno;
    // The old build goes back in place, installed as it was.
    if (::rename(aside.c_str(), version.c_str()) == 0 && had_marker) (void)write_small(version / ".installed", "");
    return std::unexpected(system_text(version, err));
  }
  lease->drop();
  if (auto removed = platform::remove_tree(aside); !removed)
    std::fprintf(stderr, "%s: not removed: %s\n", aside.c_str(), removed.error().c_str());
  return {};
}

// The folders the client writes into its data folder must be folders of the build itself:
// a file in their place, or a link out of the build, is no build.
std::expected<void, std::string> check_client_data_folders(const fs::path& version) {
  const fs::path data = backend::client_data_path(version);
  for (const fs::path& folder : {data.parent_path().parent_path(), data.parent_path(), data})
    if (struct stat st{}; ::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return std::unexpected(fmt::format("{} is not a folder", folder.string()));
  for (const char* name : {"resources", "crash-reports", ".corvane-cache", "wasm-cache", "cache", "logs"}) {
    const fs::path folder = data / name;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return std::unexpected(system_text(folder, errno));
    }
    if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{} is not a folder", folder.string()));
  }
  return {};
}

void report(const InstallProgress& progress, double value) {
  if (progress) progress(value);
}

std::string architecture_json(GameArchitecture requested, GameArchitecture binary) {
  return fmt::format("{{\"requested\":\"{}\",\"binary\":\"{}\"}}", to_string(requested), to_string(binary));
}

}  // namespace

std::string install_lock_name(std::string_view tag) { return "install-" + digest::sha256_hex(tag); }

std::string no_build_text(const std::optional<std::string>& tag) {
  if (tag) return fmt::format("{} has no build for this platform.", *tag);
  return "No release has a build for this platform yet.";
}

std::expected<void, std::string> install_client_build(const PlatformRelease& release, std::string_view tag,
                                                      std::string_view expected_sha256,
                                                      std::optional<GameArchitecture> requested,
                                                      const InstallProgress& progress) {
  auto lock = run_leases::acquire_install_lock();
  if (!lock) return std::unexpected(run_leases::to_string(lock.error()));
  if (!release.platform_download) return std::unexpected(no_build_text(std::string(tag)));
  auto version = backend::version_dir(tag);
  if (!version) return std::unexpected(version.error());
  // The install lock is shared between installs; two of one tag would share the staging
  // folder, so the second one stops here.
  auto tag_lock = run_leases::open_locked_file(lock->root, install_lock_name(tag), true);
  if (!tag_lock) {
    if (tag_lock.error().kind == run_leases::LeaseError::Kind::busy)
      return std::unexpected(fmt::format("{} is being installed by another launcher: try again once it is done.", tag));
    return std::unexpected(run_leases::to_string(tag_lock.error()));
  }
  const auto& download = *release.platform_download;

  const fs::path staging = backend::versions_root() / fmt::format(".{}.partial", tag);
  (void)platform::remove_tree(staging);
  std::error_code ec;
  fs::create_directories(staging, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", staging.string(), ec.message()));

  const std::string label(backend::last_segment(download.url));
  if (auto fetched = download_verified(download.url, download.size, label, expected_sha256, staging / "download",
                                       [&](double f) { report(progress, 0.9 * f); });
      !fetched)
    return std::unexpected(fetched.error());

  const auto kind = download.url.ends_with(".tar.gz") ? ArchiveKind::tar_gz : ArchiveKind::zip;
  if (auto unpacked = unpack_archive(staging / "download", kind, staging / "unpacked"); !unpacked)
    return std::unexpected(unpacked.error());
  report(progress, 0.97);

  auto root = build_root(staging / "unpacked");
  if (!root) return std::unexpected(root.error());
  if (auto client = check_client(*root); !client) return std::unexpected(client.error());
  if (requested) {
    if (auto binary = backend::archive_architecture(download.url)) {
      if (auto written = write_small(*root / ".corvane-game-architecture.json", architecture_json(*requested, *binary));
          !written)
        return std::unexpected(written.error());
    }
  }
  if (auto written = write_small(*root / ".archive-sha256", expected_sha256); !written)
    return std::unexpected(written.error());

  if (auto placed = replace_version(*lock, *root, *version, tag); !placed) return std::unexpected(placed.error());
  if (auto checked = check_client_data_folders(*version); !checked) return std::unexpected(checked.error());
  if (auto marked = write_small(*version / ".installed", ""); !marked) return std::unexpected(marked.error());
  (void)files::sync_folder(backend::versions_root());

  (void)platform::remove_tree(staging);
  finish_version_install(tag);
  report(progress, 1.0);
  return {};
}

namespace {

std::expected<std::string, std::string> signed_digest(const PlatformRelease& release, std::string_view archive) {
  if (!release.published_tag) {
    if (release.tag.size() >= 2 && release.tag[0] == 'v' && release.tag[1] >= '0' && release.tag[1] <= '9')
      return stable_signed_checksum(release.tag, archive);
    return std::unexpected(fmt::format("{} is not a Corvane release.", release.tag));
  }
  const std::string& source = *release.published_tag;
  if (mirror_catalog::is_mirror_tag(source)) {
    if (auto listed = mirror_catalog::listed_digest(source, archive)) return *listed;
    return std::unexpected(i18n::format(
        "{tag} is not a build Corvane's mirror catalog lists now, so it was not installed.", {{"tag", source}}));
  }
  auto named = backend::channel_tag_from_title(backend::release_channel(source), release.name);
  if (!named || *named != release.tag)
    return std::unexpected(i18n::format(
        "This Nightly's title ({title}) doesn't name its date and commit as Corvane signs them, so it can't be "
        "checked: it was not installed.",
        {{"title", release.name}}));
  return nightly_signed_checksum(source, release.tag, archive);
}

std::expected<void, std::string> archive_and_install(const PlatformRelease& release, const InstallProgress& progress) {
  auto settings = settings_file::load();
  auto choice = archive_choice();
  auto archive = backend::pick_platform_asset(release, choice.primary, choice.fallback);
  if (!archive)
    return std::unexpected(
        i18n::format("{tag} has no build for the selected game architecture.", {{"tag", release.tag}}));
  auto digest = signed_digest(release, *archive);
  if (!digest) return std::unexpected(digest.error());
  return install_client_build(release, release.tag, *digest, backend::effective_game_architecture(settings), progress);
}

}  // namespace

std::expected<void, std::string> install_release_record(const PlatformRelease& release,
                                                        const InstallProgress& progress) {
  return archive_and_install(release, progress);
}

std::expected<std::vector<PlatformRelease>, std::string> snapshot_release(std::string_view tag_text) {
  if (backend::release_channel(tag_text) != backend::ReleaseChannel::snapshot) return std::vector<PlatformRelease>{};
  if (!backend::is_dated_build_tag(backend::ReleaseChannel::snapshot, tag_text))
    return std::unexpected(fmt::format("{} is not a snapshot's snapshot-<date>-<commit>.", tag_text));
  auto name = files::safe_component(tag_text);
  if (!name) return std::unexpected(fmt::format("{} is not a snapshot's snapshot-<date>-<commit>.", tag_text));
  auto answer = github::github_get(maker::client_api_prefix() + "releases/tags/" + std::string(tag_text));
  if (!answer) return std::unexpected(answer.error());
  auto* json = std::get_if<nlohmann::ordered_json>(&*answer);
  if (!json) return std::unexpected(fmt::format("No Corvane snapshot is tagged {}.", tag_text));
  auto choice = archive_choice();
  nlohmann::ordered_json list = nlohmann::ordered_json::array({*json});
  auto records = snapshot_releases_from_json(list, choice.primary);
  if (choice.fallback && !records.empty() && !records.front().platform_download) {
    auto other = snapshot_releases_from_json(list, choice.fallback);
    if (!other.empty()) records.front().platform_download = other.front().platform_download;
  }
  std::vector<PlatformRelease> out;
  for (auto& record : records)
    if (record.tag == tag_text) {
      // Checked like a Nightly: its title must name it, its v2 signature binds it.
      record.published_tag = record.tag;
      out.push_back(std::move(record));
      break;
    }
  return out;
}

std::optional<std::string> rollback_notice(const PlatformRelease& release, const std::vector<std::string>& installed) {
  if (!release.published_tag) return std::nullopt;
  const std::string* newest = nullptr;
  for (const auto& tag : installed)
    if (backend::nightly_date(tag) && (!newest || backend::compare_release_tags(tag, *newest) >= 0)) newest = &tag;
  if (!newest || backend::compare_release_tags(release.tag, *newest) >= 0) return std::nullopt;
  return i18n::format(
      "{tag} is older than {newest}, which is installed: installing it as a rollback. The selection only moves to "
      "it when you pick it.",
      {{"tag", release.tag}, {"newest", *newest}});
}

std::expected<void, std::string> mark_auto_installed(std::string_view tag) {
  auto dir = backend::version_dir(tag);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  if (!fs::exists(*dir / ".installed", ec)) return std::unexpected(fmt::format("{} is not installed.", tag));
  return write_small(*dir / ".auto-installed", "");
}

std::expected<std::string, std::string> install_release(std::string_view tag_text, bool update,
                                                        const InstallProgress& progress) {
  if (!update) {
    if (auto settings = settings_file::load_checked(); !settings) return std::unexpected(settings.error());
  }
  // An install acts on what GitHub shows now, not on a list kept from a minute ago.
  auto records = platform_releases(true);
  if (!records) return std::unexpected(records.error());
  auto snapshot = snapshot_release(tag_text);
  if (!snapshot) return std::unexpected(snapshot.error());
  records->insert(records->end(), snapshot->begin(), snapshot->end());

  const PlatformRelease* chosen = nullptr;
  if (tag_text == "latest") {
    for (const auto& record : *records)
      if (record.platform_download && !record.prerelease) {
        chosen = &record;
        break;
      }
    if (!chosen) return std::unexpected(no_build_text(std::nullopt));
  } else {
    for (const auto& record : *records)
      if (record.tag == tag_text || record.published_tag == tag_text) {
        chosen = &record;
        break;
      }
    if (!chosen) {
      auto older = find_on_later_pages(tag_text);
      if (!older) return std::unexpected(older.error());
      if (*older) {
        records->push_back(std::move(**older));
        chosen = &records->back();
      }
    }
    if (!chosen) return std::unexpected(fmt::format("No Corvane release is tagged {}.", tag_text));
    if (!chosen->platform_download) return std::unexpected(no_build_text(chosen->tag));
  }
  const PlatformRelease release = *chosen;

  const auto installed_before = backend::installed_versions();
  auto notice = rollback_notice(release, installed_before);
  if (notice) std::fprintf(stderr, "%s\n", notice->c_str());

  if (auto installed = archive_and_install(release, progress); !installed) return std::unexpected(installed.error());

  if (update) {
    if (release.published_tag) {
      if (auto marked = mark_auto_installed(release.tag); !marked)
        std::fprintf(stderr, "Could not mark updated Nightly %s: %s\n", release.tag.c_str(), marked.error().c_str());
    }
    if (!notice) {
      auto settings = settings_file::load_with_versions(installed_before);
      auto before = settings;
      settings.set_selected_version(release.tag, {});
      if (settings != before)
        if (auto saved = settings_file::save(settings); !saved) return std::unexpected(saved.error());
    }
    if (release.published_tag) prune_after_nightly_update(release.tag);
  } else if (auto pointed = instance_versions().set_selected_version(release.tag); !pointed) {
    return std::unexpected(pointed.error());
  }
  (void)prune_versions(release.tag);
  return release.tag;
}

}  // namespace corvane::releases
