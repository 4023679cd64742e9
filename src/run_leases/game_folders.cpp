// The folders a game start keeps in use, worked out from the command before it starts.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>

#include "backend/paths.hpp"
#include "mod_package/game_command.hpp"
#include "run_leases/run_leases.hpp"
#include "backend/data_location.hpp"

namespace corvane::run_leases {

namespace fs = std::filesystem;

namespace {

LeaseError path_error(const fs::path& path, const std::error_code& ec) {
  return LeaseError::io_error(ec.value(),
                              fmt::format("{}: {}", backend::strip_verbatim_prefix(path).string(), ec.message()));
}

LeaseError path_error(const fs::path& path, int err) {
  return LeaseError::io_error_at(backend::strip_verbatim_prefix(path), err);
}

std::expected<fs::path, LeaseError> canonical_of(const fs::path& path) {
  std::error_code ec;
  auto result = fs::canonical(path, ec);
  if (ec) return std::unexpected(path_error(path, ec));
  return result;
}

fs::path joined(const std::optional<fs::path>& working, const std::string& value) {
  return working ? *working / value : fs::path(value);
}

std::expected<void, LeaseError> touch(const fs::path& path) {
  auto touched = touch_last_used(path);
  if (!touched) return std::unexpected(LeaseError::io_error(EIO, touched.error()));
  return {};
}

}  // namespace

std::expected<std::vector<FileIdentity>, LeaseError> lease_game_folders(const launch::Command& command) {
  // 1. The game data home.
  std::optional<std::string> game_home;
  if (auto change = command.env_change("CORVANE_HOME")) {
    game_home = *change;
  } else if (const char* own = std::getenv("CORVANE_HOME")) {
    game_home = own;
  }

  // 2. The runtime source.
  const fs::path launcher_root = data_location::launcher_home();
  std::optional<fs::path> source;
  auto runtime_source = command.env_value("CORVANE_RUNTIME_SOURCE");
  if (runtime_source) {
    source = fs::path(*runtime_source);
  } else if (command.program.is_absolute()) {
    std::error_code ec;
    auto folder = fs::canonical(command.program.parent_path(), ec);
    if (!ec) {
      for (const auto& root : {launcher_root, backend::toolchain_safe_root()}) {
        std::error_code rec;
        auto canonical_root = fs::canonical(root, rec);
        if (!rec && backend::path_within(folder, canonical_root)) {
          source = command.program.parent_path();
          break;
        }
      }
    }
  }

  // 3. The game command behind a wrapper.
  auto inner = inner_game_command(command);
  if (!inner) return std::unexpected(inner.error());

  // 4. Candidate folders. A --resources folder that does not exist is not in use and is
  // dropped here, so it can never fail the canonicalisation below.
  std::vector<fs::path> folders;
  auto add_resources = [&](const std::vector<std::string>& args) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] != "--resources") continue;
      fs::path folder = joined(command.working_folder, args[i + 1]);
      std::error_code ec;
      if (fs::is_directory(folder, ec)) folders.push_back(folder);
      ++i;
    }
  };
  if (*inner && runtime_source) {
    auto client = mod_package::resolve_game_home(**inner);
    if (!client) return std::unexpected(LeaseError::io_error(EINVAL, client.error()));
    folders.push_back(client->game_dir);
    folders.push_back(client->home);
    add_resources(command.args);
    for (const auto& option : client->options) {
      if (option.kind == mod_package::ClientOption::Kind::valued && option.texts[0] == "--resources") {
        fs::path folder = joined(command.working_folder, option.texts[1]);
        std::error_code ec;
        if (fs::is_directory(folder, ec)) folders.push_back(folder);
      }
    }
  } else {
    add_resources(command.args);
  }

  // 5. The launcher root's registry (created when missing).
  auto root = open_root(launcher_root);
  if (!root) return std::unexpected(root.error());
  const fs::path canonical_root = root->get()->folder();

  std::vector<FileIdentity> leases;
  // 6. The working folder.
  if (command.working_folder) {
    auto w = canonical_of(*command.working_folder);
    if (!w) return std::unexpected(w.error());
    auto fd = platform::open_folder(*w, false);
    if (!fd) return std::unexpected(path_error(*w, fd.error()));
    auto id = platform::identity_of(fd->get());
    if (!id) return std::unexpected(path_error(*w, id.error()));
    leases.push_back(*id);
    for (const char* cache : {".corvane-cache", "wasm-cache", "cache"}) {
      if (auto t = touch(*w / cache); !t) return std::unexpected(t.error());
    }
    folders.push_back(*w);
  }

  // 7. The game data home, created when it does not exist yet.
  if (game_home && !game_home->empty()) {
    std::error_code ec;
    fs::create_directories(*game_home, ec);
    if (ec) return std::unexpected(path_error(*game_home, ec));
    auto g = canonical_of(*game_home);
    if (!g) return std::unexpected(g.error());
    folders.push_back(*g);
  }

  // 8. The runtime source and its parent.
  if (source) {
    auto s = canonical_of(*source);
    if (!s) return std::unexpected(s.error());
    if (s->has_parent_path() && s->parent_path() != *s) folders.push_back(s->parent_path());
    folders.push_back(*s);
  }

  // 9-11. Canonical, with every folder between the launcher root and each, once.
  std::vector<fs::path> all;
  for (const auto& folder : folders) {
    auto c = canonical_of(folder);
    if (!c) return std::unexpected(c.error());
    all.push_back(*c);
    if (*c != canonical_root && backend::path_within(*c, canonical_root)) {
      for (fs::path up = c->parent_path(); up != canonical_root && backend::path_within(up, canonical_root); up = up.parent_path()) {
        all.push_back(up);
      }
    }
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (all.empty()) return leases;

  // 13. Markers, then 14. identities.
  for (const auto& folder : all) {
    if (auto t = touch(folder); !t) return std::unexpected(t.error());
  }
  for (const auto& folder : all) {
    auto fd = platform::open_folder(folder, true);
    if (!fd) return std::unexpected(path_error(folder, fd.error()));
    auto id = platform::identity_of(fd->get());
    if (!id) return std::unexpected(path_error(folder, id.error()));
    leases.push_back(*id);
  }
  return leases;
}

}  // namespace corvane::run_leases
