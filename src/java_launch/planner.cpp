#include "java_launch/planner.hpp"

#include <cerrno>
#include <fmt/format.h>

#include "account/session.hpp"
#include "backend/data_location.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/thread.hpp"
#include "java_launch/arguments.hpp"
#include "java_launch/version_record.hpp"
#include "java_runtimes/java_runtimes.hpp"
#include "loaders/loaders.hpp"
#include "minecraft_versions/minecraft_versions.hpp"
#include "mojang/mojang.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::java_launch {

namespace fs = std::filesystem;

namespace {

bool installed(const fs::path& root, const std::string& id) {
  std::error_code ec;
  return fs::is_regular_file(root / "versions" / id / ".downloaded", ec);
}

std::expected<void, std::string> write_marker(const fs::path& root, const std::string& id) {
  const fs::path marker = root / "versions" / id / ".downloaded";
  std::error_code ec;
  fs::create_directories(marker.parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", marker.string(), ec.message()));
  if (auto written = files::write_atomic(marker, ""); !written) return std::unexpected(written.error());
  return {};
}

// "javaVersion" with both its component and a non-negative major, else jre-legacy 8.
java_runtimes::JavaNeed java_requirement(const Record& record) {
  java_runtimes::JavaNeed need{"jre-legacy", 8};
  if (!record.is_object()) return need;
  auto it = record.find("javaVersion");
  if (it == record.end() || !it->is_object()) return need;
  auto major = it->find("majorVersion");
  auto component = it->find("component");
  if (major == it->end() || component == it->end() || !component->is_string()) return need;
  if (major->is_number_unsigned() && major->get<std::uint64_t>() <= UINT32_MAX) {
    return {component->get<std::string>(), static_cast<std::uint32_t>(major->get<std::uint64_t>())};
  }
  return need;
}

// The session's keychain and HTTP work; the keychain calls run on threads of their own.
constexpr std::size_t session_stack = 8u << 20;

// <id>.json of an installed version, merged with its parents.
std::expected<Record, std::string> read_merged(const fs::path& root, const fs::path& folder, const std::string& id) {
  auto file = read_json_file(root / "versions" / folder / (id + ".json"));
  if (!file) return std::unexpected(file.error());
  return merged_version(std::move(*file), root);
}

// The instance's Java home, else an installation of the needed major: none when one must be
// downloaded. Looks only; nothing is written.
std::expected<std::optional<java_runtimes::JavaInstall>, std::string> pick_java(const instances::JavaGame& java,
                                                                               const java_runtimes::JavaNeed& need) {
  std::optional<std::string> configured;
  if (java.home) configured = java.home->string();
  const auto managed = java_runtimes::managed_installs(java_runtimes::runtime_root_path());
  std::vector<java_runtimes::JavaInstall> found;
  if (!configured && std::none_of(managed.begin(), managed.end(), [&](const auto& j) { return j.major == need.major; }))
    found = java_runtimes::search_java_homes();
  return java_runtimes::choose_java(need, configured, managed, found);
}

loaders::LoaderKind loader_kind(instances::LoaderKind kind) {
  switch (kind) {
    case instances::LoaderKind::fabric: return loaders::LoaderKind::fabric;
    case instances::LoaderKind::quilt: return loaders::LoaderKind::quilt;
    case instances::LoaderKind::forge: return loaders::LoaderKind::forge;
    case instances::LoaderKind::neoforge: return loaders::LoaderKind::neoforge;
  }
  return loaders::LoaderKind::fabric;
}

}  // namespace

fs::path game_data_root() { return data_location::launcher_home() / "minecraft"; }

std::expected<launch::Command, std::string> plan_java_launch(const instances::Instance& instance,
                                                             const std::optional<std::string>& server,
                                                             const Progress& progress,
                                                             const std::atomic<bool>& cancel) {
  auto say = [&](const std::string& line) {
    if (progress) progress(line);
  };
  if (!instance.java) return std::unexpected(instance.name + " plays Corvane, not Minecraft: Java Edition");
  const instances::JavaGame& java = *instance.java;

  // The session (a keychain read and a profile request) takes most of a start's planning, so
  // it runs beside the reads of what is already installed. Its error still comes first, and
  // nothing is written or downloaded before it is had.
  auto session_worker =
      spawn_thread("play-session", session_stack, [] { return account::java_play_session(); });

  const fs::path root = game_data_root();
  auto version_folder = mojang::checked_relative_path(java.minecraft);
  const std::string& version = java.minecraft;
  std::optional<std::expected<Record, std::string>> early_record;
  std::optional<std::expected<std::optional<java_runtimes::JavaInstall>, std::string>> early_java;
  if (session_worker && version_folder && installed(root, version)) {
    early_record = read_merged(root, *version_folder, version);
    if (*early_record) early_java = pick_java(java, java_requirement(**early_record));
  }

  auto session = session_worker ? session_worker->join() : account::java_play_session();
  if (!session) return std::unexpected(session.error());
  if (!version_folder) return std::unexpected(version_folder.error());
  const fs::path natives = root / "natives" / *version_folder;

  // Plans of one version in several launchers take turns: one installs, the next finds the
  // marker; the natives folder is rebuilt by one plan at a time.
  const fs::path lock_path = root / "versions" / (version + ".lock");
  {
    std::error_code ec;
    fs::create_directories(lock_path.parent_path(), ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", lock_path.parent_path().string(), ec.message()));
  }
  auto version_lock = run_leases::try_lock_file(lock_path, std::chrono::hours(2));
  if (!version_lock) return std::unexpected(version_lock.error());

  if (!installed(root, version)) {
    // Nothing read early belongs to files that this install writes.
    early_record.reset();
    early_java.reset();
    auto list = minecraft_versions::version_manifest();
    if (!list) return std::unexpected(list.error());
    auto entry = minecraft_versions::resolve_name(*list, version);
    if (!entry) return std::unexpected(entry.error());
    auto pin = sources::pin_of_version(entry->id, entry->sha1);
    // The list may name the version differently (a typed alias): the files go under its id.
    pin.version = version;
    auto downloaded = mojang::download_game_files(pin, root, mojang::this_machine(), cancel,
                                                  mojang::EngineFetcher(cancel), say);
    if (!downloaded) return std::unexpected(downloaded.error());
    if (auto marked = write_marker(root, version); !marked) return std::unexpected(marked.error());
  }

  auto game_record = early_record ? std::move(*early_record) : read_merged(root, *version_folder, version);
  if (!game_record) return std::unexpected(game_record.error());
  const auto need = java_requirement(*game_record);

  auto chosen = early_java ? std::move(*early_java) : pick_java(java, need);
  if (!chosen) return std::unexpected(chosen.error());
  java_runtimes::JavaInstall install;
  if (*chosen) {
    install = **chosen;
  } else {
    say(fmt::format("Downloading Java {} from Mojang", need.major));
    auto downloaded = java_runtimes::managed_runtime(need, say);
    if (!downloaded) return std::unexpected(downloaded.error());
    install = *downloaded;
  }
  const fs::path java_program = java_runtimes::java_path(install);

  std::string launch_id = version;
  if (java.loader) {
    const loaders::LoaderKind kind = loader_kind(java.loader->kind);
    launch_id = loaders::loader_version_id(kind, java.loader->version, version);
    if (!installed(root, launch_id)) {
      const mojang::EngineFetcher fetcher(cancel);
      loaders::InstallContext context{root, java_program, &fetcher, say, &cancel};
      auto id = loaders::install(loaders::Loader{kind, java.loader->version}, version, context);
      if (!id) return std::unexpected(id.error());
      launch_id = *id;
      if (auto marked = write_marker(root, launch_id); !marked) return std::unexpected(marked.error());
    }
  }

  // Without a loader the game's own record, just read and merged, is the one launched.
  std::expected<Record, std::string> record = std::move(*game_record);
  if (java.loader) {
    auto launch_folder = mojang::checked_relative_path(launch_id);
    if (!launch_folder) return std::unexpected(launch_folder.error());
    record = read_merged(root, *launch_folder, launch_id);
    if (!record) return std::unexpected(record.error());
  }

  {
    std::error_code ec;
    fs::create_directories(instance.game_folder, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", instance.game_folder.string(), ec.message()));
  }

  LaunchInputs inputs;
  inputs.server = server;
  inputs.game_root = root;
  inputs.game_folder = instance.game_folder;
  inputs.natives_folder = natives;
  inputs.java = java_program;
  inputs.extra_jvm_words = text::white_space_words(java.jvm_args);
  inputs.session = std::move(*session);
  inputs.memory_mb = java.memory_mb.value_or(4096);
  if (java.window) inputs.window = std::pair{(*java.window)[0], (*java.window)[1]};
  return build_arguments(*record, inputs);
}

}  // namespace corvane::java_launch
