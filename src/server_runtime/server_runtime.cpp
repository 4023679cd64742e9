#include "server_runtime/server_runtime.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <toml++/toml.h>

#include "backend/folder_copy.hpp"
#include "corvane/base/files.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "backend/data_location.hpp"

namespace corvane::server_runtime {

namespace fs = std::filesystem;

namespace {

// A server configuration is hand-edited text of a few KiB.
constexpr std::uint64_t server_config_limit = 1 << 20;

std::string os_text(const fs::path& path, const std::error_code& ec) {
  return fmt::format("{}: {}", path.string(), ec.message());
}

fs::path sibling(const fs::path& path, const std::string& extension) {
  fs::path clean = path.lexically_normal();
  if (!clean.has_filename()) clean = clean.parent_path();
  return clean.parent_path() / (clean.filename().string() + extension);
}

// Points `link` at `target`: a fresh link beside it renamed over it, so a reader sees the
// old target or the new one. A real folder in its place is not replaced.
std::expected<void, std::string> replace_link(const fs::path& link, const fs::path& target) {
  const fs::path switching = sibling(link, ".switching");
  std::error_code ec;
  fs::remove(switching, ec);
  ec.clear();
  fs::create_directory_symlink(target, switching, ec);
  if (ec) return std::unexpected(os_text(switching, ec));
  fs::rename(switching, link, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(switching, ignored);
    return std::unexpected(os_text(link, ec));
  }
  return {};
}

std::expected<void, std::string> remove_if_there(const fs::path& path) { return platform::remove_tree(path); }

}  // namespace

std::optional<fs::path> server_program_path() {
  auto program = data_location::launcher_home() / "server-runtime" / "current" / kServerProgram;
  std::error_code ec;
  if (fs::exists(program, ec)) return program;
  return std::nullopt;
}

std::expected<void, std::string> mark_installed(const fs::path& release_folder) {
  auto marker = release_folder / ".installed";
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (errno == EEXIST) return {};
  return std::unexpected(fmt::format("{}: {}", marker.string(), platform::error_text(errno)));
}

std::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& target) {
  backend::CopyOptions options;
  options.links = backend::CopyOptions::Links::skip;
  return backend::copy_folder_tree(source, target, options);
}

std::expected<void, std::string> install_release(const fs::path& runtime, const fs::path& release_folder,
                                                 const std::string& tag, const fs::path& game_files_part) {
  std::error_code ec;
  const fs::path releases = runtime / "releases";
  fs::create_directories(releases, ec);
  if (ec) return std::unexpected(os_text(releases, ec));
  const fs::path installed = releases / tag;
  const fs::path current = runtime / "current";

  // Another release in use is switched, never relabelled: `current` must lead to this tag.
  std::error_code current_ec, installed_ec;
  auto current_target = fs::canonical(current, current_ec);
  auto installed_real = fs::canonical(installed, installed_ec);
  const bool current_is_tag = !current_ec && !installed_ec && current_target == installed_real &&
                              fs::is_directory(current_target, ec);
  if (!current_is_tag) {
    if (!fs::exists(installed / kServerProgram, ec)) {
      const fs::path copying = releases / fmt::format(".{}.copying", tag);
      if (auto removed = remove_if_there(copying); !removed) return std::unexpected(fmt::format("copying {}: {}", tag, removed.error()));
      fs::create_directories(copying, ec);
      if (ec) return std::unexpected(fmt::format("copying {}: {}", tag, ec.message()));
      for (fs::directory_iterator it(release_folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name == ".local" || name == ".installed" || name == "Corvane.app") continue;
        auto status = it->symlink_status(ec);
        if (ec) break;
        std::expected<void, std::string> copied;
        if (fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
          copied = copy_tree(it->path(), copying / name);
        } else {
          copied = backend::copy_file(it->path(), copying / name, false);
        }
        if (!copied) return std::unexpected(fmt::format("copying {}: {}", tag, copied.error()));
      }
      if (ec) return std::unexpected(fmt::format("copying {}: {}", tag, ec.message()));
      if (auto removed = remove_if_there(installed); !removed) return std::unexpected(removed.error());
      fs::rename(copying, installed, ec);
      if (ec) return std::unexpected(ec.message());
    }
    fs::create_directories(installed / ".local", ec);
    if (ec) return std::unexpected(ec.message());
    if (!fs::exists(installed / ".local" / "corvane-client", ec)) {
      const fs::path shared = runtime / "game-files" / "corvane-client";
      fs::create_directories(shared, ec);
      if (ec) return std::unexpected(ec.message());
      if (auto linked = replace_link(installed / ".local" / "corvane-client", shared); !linked) {
        return std::unexpected(linked.error());
      }
    }
    if (auto linked = replace_link(current, installed); !linked) return std::unexpected(linked.error());
  }

  auto in_use = fs::canonical(current, ec);
  if (ec) in_use = installed;
  if (auto marked = mark_installed(in_use); !marked) return std::unexpected(marked.error());

  // The shared game files: copied beside, swapped in, the old copy removed last.
  const fs::path from = release_folder / ".local" / "corvane-client" / game_files_part;
  fs::path to = (runtime / "game-files" / "corvane-client" / game_files_part).lexically_normal();
  if (!to.has_filename()) to = to.parent_path();
  const fs::path copying = sibling(to, ".copying");
  const fs::path old = sibling(to, ".old");
  if (auto removed = remove_if_there(copying); !removed) return std::unexpected(removed.error());
  if (auto copied = copy_tree(from, copying); !copied) {
    return std::unexpected(fmt::format("copying the game files: {}", copied.error()));
  }
  if (auto removed = remove_if_there(old); !removed) return std::unexpected(removed.error());
  if (fs::exists(fs::symlink_status(to, ec))) {
    fs::rename(to, old, ec);
    if (ec) return std::unexpected(ec.message());
  }
  fs::rename(copying, to, ec);
  if (ec) return std::unexpected(ec.message());
  (void)remove_if_there(old);
  return {};
}

std::vector<std::string> init_arguments(const InitSettings& settings, const std::string& world, std::uint16_t port) {
  std::vector<std::string> args{"init", "--yes"};
  if (settings.eula_accepted) args.push_back("--eula");
  args.insert(args.end(), {"--world", world});
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto first = std::find_if_not(settings.seed.begin(), settings.seed.end(), blank);
  auto last = std::find_if_not(settings.seed.rbegin(), settings.seed.rend(), blank).base();
  std::string seed = first < last ? std::string(first, last) : std::string();
  if (!settings.copy_existing_world && !seed.empty()) args.insert(args.end(), {"--seed", seed});
  args.insert(args.end(), {"--port", std::to_string(port)});
  args.push_back(settings.whitelist ? "--whitelist" : "--no-whitelist");
  if (!settings.check_accounts) args.push_back("--offline");
  for (const auto& player : settings.players) args.insert(args.end(), {"--player", player});
  if (!settings.players.empty()) args.insert(args.end(), {"--op", settings.players.front()});
  return args;
}

std::optional<std::string> read_game_mode(const fs::path& server_folder) {
  auto text = files::read(server_folder / "server.toml", server_config_limit);
  if (!text) return std::nullopt;
  auto parsed = toml::parse(*text);
  if (!parsed) return std::nullopt;
  if (auto mode = parsed.table()["world"]["game_mode"].value<std::string>()) return *mode;
  return std::nullopt;
}

bool is_native_library(const fs::path& path) {
  const std::string name = path.filename().string();
  auto ends = [&](std::string_view suffix) { return name.ends_with(suffix); };
  return ends(".so") || ends(".dll") || ends(".dylib") || name.find(".so.") != std::string::npos;
}

}  // namespace corvane::server_runtime

namespace corvane::servers {

namespace fs = std::filesystem;

std::expected<std::uint16_t, std::string> find_free_port(std::uint16_t start, const std::vector<std::uint16_t>& skip) {
  const char* loopback = std::getenv("CORVANE_TEST_LOOPBACK");
  const bool local = loopback && std::string_view(loopback) == "1";
  for (std::uint32_t port = start; port < 65535; ++port) {
    if (std::find(skip.begin(), skip.end(), port) != skip.end()) continue;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(fmt::format("No port could be opened: {}", platform::error_text(errno)));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(local ? INADDR_LOOPBACK : INADDR_ANY);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    if (bound) return static_cast<std::uint16_t>(port);
  }
  return std::unexpected(fmt::format("No free port from {} up: close another server or pick another port.", start));
}

std::expected<void, std::string> save_own_servers(const nlohmann::ordered_json& list) {
  const auto root = data_location::launcher_home();
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return std::unexpected(ec.message());
  // A unique temporary name per write, so two writers never share one half-written file.
  return files::write_atomic(root / "servers.json", list.dump(2));
}

}  // namespace corvane::servers
