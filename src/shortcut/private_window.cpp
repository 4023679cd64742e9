#include "shortcut/private_window.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/captured_run.hpp"

extern char** environ;

namespace corvane::private_window {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> env_folders(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  std::string_view list = value && *value ? std::string_view(value) : fallback;
  std::vector<fs::path> out;
  for (auto part : text::split(list, ':'))
    if (!part.empty() && part.front() == '/') out.emplace_back(part);
  return out;
}

std::optional<fs::path> env_folder(const char* name, const char* below_home) {
  if (const char* value = std::getenv(name); value && *value == '/') return fs::path(value);
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / below_home;
  return std::nullopt;
}

std::optional<fs::path> on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  for (auto folder : text::split(path, ':')) {
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The value of `key` in the group `group` of a desktop-entry-style file.
std::optional<std::string> key_in_group(const fs::path& file, std::string_view group, std::string_view key) {
  auto bytes = files::read(file, 1 << 20);
  if (!bytes) return std::nullopt;
  bool inside = false;
  for (auto line : text::split(*bytes, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('[')) {
      inside = line == "[" + std::string(group) + "]";
      continue;
    }
    if (!inside) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || text::trim(line.substr(0, equals)) != key) continue;
    return std::string(text::trim(line.substr(equals + 1)));
  }
  return std::nullopt;
}

// A desktop entry id names a file: only a plain "*.desktop" name is looked for.
std::optional<fs::path> desktop_entry_file(std::string_view id) {
  if (!id.ends_with(".desktop") || !files::safe_component(id)) return std::nullopt;
  std::vector<fs::path> roots;
  if (auto data = env_folder("XDG_DATA_HOME", ".local/share")) roots.push_back(*data);
  for (auto& folder : env_folders("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) roots.push_back(folder);
  for (const auto& root : roots) {
    const fs::path file = root / "applications" / std::string(id);
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

std::optional<std::string> from_xdg_settings() {
  auto program = on_path("xdg-settings");
  if (!program) return std::nullopt;
  platform::CapturedRun options;
  options.time_limit = std::chrono::seconds(10);
  auto run = platform::run_captured(*program, {"get", "default-web-browser"}, options);
  if (!run || run->exit_code != 0) return std::nullopt;
  std::string id(text::trim(run->out));
  if (id.empty() || id.find('\n') != std::string::npos) return std::nullopt;
  return id;
}

std::optional<std::string> from_mimeapps() {
  std::vector<fs::path> lists;
  std::vector<std::string> desktops;
  if (const char* current = std::getenv("XDG_CURRENT_DESKTOP"))
    for (auto name : text::split(current, ':'))
      if (!name.empty()) desktops.push_back(text::ascii_lower(name));
  auto add_folder = [&](const fs::path& folder) {
    for (const auto& desktop : desktops) lists.push_back(folder / (desktop + "-mimeapps.list"));
    lists.push_back(folder / "mimeapps.list");
  };
  if (auto config = env_folder("XDG_CONFIG_HOME", ".config")) add_folder(*config);
  for (const auto& folder : env_folders("XDG_CONFIG_DIRS", "/etc/xdg")) add_folder(folder);
  if (auto data = env_folder("XDG_DATA_HOME", ".local/share")) add_folder(*data / "applications");
  for (const auto& folder : env_folders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    add_folder(folder / "applications");
  for (const auto& list : lists) {
    auto value = key_in_group(list, "Default Applications", "x-scheme-handler/https");
    if (!value) continue;
    for (auto id : text::split(*value, ';'))
      if (desktop_entry_file(text::trim(id))) return std::string(text::trim(id));
  }
  return std::nullopt;
}

bool is_field_code(std::string_view argument) {
  return (argument.size() == 2 && argument[0] == '%' && argument[1] != '%') || argument == "@@" || argument == "@@u" ||
         argument == "@@f";
}

}  // namespace

std::string_view private_switch(BrowserKind kind) {
  switch (kind) {
    case BrowserKind::Edge: return "--inprivate";
    case BrowserKind::Opera: return "--private";
    case BrowserKind::Firefox: return "--private-window";
    case BrowserKind::Brave:
    case BrowserKind::Vivaldi:
    case BrowserKind::Chromium:
    case BrowserKind::Chrome: return "--incognito";
  }
  return "--incognito";
}

std::optional<BrowserKind> browser_kind_from_prog_id(std::string_view id) {
  static constexpr std::pair<std::string_view, BrowserKind> words[] = {
      {"edge", BrowserKind::Edge},    {"brave", BrowserKind::Brave},     {"vivaldi", BrowserKind::Vivaldi},
      {"opera", BrowserKind::Opera},  {"firefox", BrowserKind::Firefox}, {"chromium", BrowserKind::Chromium},
      {"chrome", BrowserKind::Chrome}};
  const std::string lower = text::ascii_lower(id);
  for (const auto& [word, kind] : words)
    if (lower.find(word) != std::string::npos) return kind;
  return std::nullopt;
}

std::optional<Command> program_from_command(std::string_view exec) {
  // First the string escapes of a desktop entry value, then the argument quoting of Exec.
  std::string value;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '\\' || i + 1 == exec.size()) {
      value += exec[i];
      continue;
    }
    const char next = exec[++i];
    switch (next) {
      case 's': value += ' '; break;
      case 'n': value += '\n'; break;
      case 't': value += '\t'; break;
      case 'r': value += '\r'; break;
      case '\\': value += '\\'; break;
      default: value += '\\'; value += next;
    }
  }
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] == ' ' || value[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (value[i] == '"') {
      bool closed = false;
      for (++i; i < value.size(); ++i) {
        if (value[i] == '"') {
          closed = true;
          ++i;
          break;
        }
        if (value[i] == '\\' && i + 1 < value.size() &&
            std::string_view("\"`$\\").find(value[i + 1]) != std::string_view::npos)
          ++i;
        word += value[i];
      }
      if (!closed) return std::nullopt;
    } else {
      while (i < value.size() && value[i] != ' ' && value[i] != '\t') word += value[i++];
    }
    if (is_field_code(word)) continue;
    std::string unescaped;
    for (std::size_t k = 0; k < word.size(); ++k) {
      unescaped += word[k];
      if (word[k] == '%' && k + 1 < word.size() && word[k + 1] == '%') ++k;
    }
    words.push_back(std::move(unescaped));
  }
  if (words.empty() || words.front().empty()) return std::nullopt;
  Command command{words.front(), {words.begin() + 1, words.end()}};
  return command;
}

std::optional<std::string> default_browser_id() {
  if (auto id = from_xdg_settings(); id && desktop_entry_file(*id)) return id;
  return from_mimeapps();
}

std::optional<PrivateBrowser> find_private_browser() {
  auto id = default_browser_id();
  if (!id) return std::nullopt;
  auto kind = browser_kind_from_prog_id(*id);
  if (!kind) return std::nullopt;
  auto file = desktop_entry_file(*id);
  if (!file) return std::nullopt;
  auto exec = key_in_group(*file, "Desktop Entry", "Exec");
  if (!exec) return std::nullopt;
  auto command = program_from_command(*exec);
  if (!command) return std::nullopt;
  return PrivateBrowser{std::move(*command), *kind};
}

const std::optional<PrivateBrowser>& private_browser() {
  static const std::optional<PrivateBrowser> browser = find_private_browser();
  return browser;
}

std::expected<void, OpenError> open_private(std::string_view link) {
  return open_private_with(link, private_browser());
}

std::expected<void, OpenError> open_private_with(std::string_view link, const std::optional<PrivateBrowser>& browser) {
  if (link.size() < 8 || !link.starts_with("https://"))
    return std::unexpected(OpenError{OpenError::Kind::invalid_input, "not an https link"});
  if (!browser) return std::unexpected(OpenError{OpenError::Kind::not_found, "no browser"});
  std::vector<std::string> words{browser->command.program};
  for (const auto& argument : browser->command.arguments) words.push_back(argument);
  words.emplace_back(private_switch(browser->kind));
  words.emplace_back(link);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2})
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  // The program may be a bare name from the desktop entry: the PATH finds it.
  const int rc = ::posix_spawnp(&pid, words.front().c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return std::unexpected(
        OpenError{OpenError::Kind::start_failed, std::error_code(rc, std::generic_category()).message()});
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace corvane::private_window
