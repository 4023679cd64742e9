#include "run_leases/spawn.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backend/data_location.hpp"
#include "backend/paths.hpp"
#include "backend/settings_file.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/folder_handles.hpp"

namespace corvane::run_leases {

namespace fs = std::filesystem;

namespace {

// A text as a string literal shows it: in double quotes, with quotes, backslashes and
// control characters escaped.
std::string literal(std::string_view raw) {
  const std::string text = text::lossy_utf8(raw);
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string path_line(std::string_view label, const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return fmt::format("{}: {}: stat failed: {}\n", label, path.string(), platform::error_text(errno));
  }
  return fmt::format("{}: {}: exists=true is-dir={} permissions=Permissions {{ mode: {} }}\n", label, path.string(),
                     S_ISDIR(info.st_mode) ? "true" : "false", static_cast<unsigned>(info.st_mode));
}

std::expected<fs::path, std::string> absolute_of(const fs::path& path) {
  if (path.empty()) return std::unexpected("cannot make an empty path absolute");
  std::error_code ec;
  auto result = fs::absolute(path, ec);
  if (ec) return std::unexpected(ec.message());
  return result;
}

// The value a child sees: the command's own entry, else ours.
std::optional<std::string> child_value(const launch::Command& command, const char* name) {
  if (auto change = command.env_change(name)) return *change;
  if (const char* own = std::getenv(name)) return std::string(own);
  return std::nullopt;
}

bool within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// Removes all but the newest logs (by the time in their names).
void prune_failure_logs(const fs::path& folder) {
  std::vector<std::pair<std::uint64_t, fs::path>> logs;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with("launch-failure-") || !name.ends_with(".log")) continue;
    const std::string stem = name.substr(0, name.size() - 4);
    const auto dash = stem.rfind('-');
    auto nanos = text::parse_u64(std::string_view(stem).substr(dash + 1));
    logs.emplace_back(nanos.value_or(0), it->path());
  }
  if (logs.size() <= kept_failure_logs) return;
  std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = kept_failure_logs; i < logs.size(); ++i) ::unlink(logs[i].second.c_str());
}

// Writes the log; gives its path or the first error.
std::expected<fs::path, std::string> write_failure_log(const launch::Command& command, const std::string& error) {
  const fs::path home = data_location::launcher_home();
  const fs::path folder = home / "logs";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  if (nanos < 0) return std::unexpected("the system clock is before 1970");
  const fs::path path = folder / fmt::format("launch-failure-{}-{}.log", ::getpid(), nanos);
  const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (raw < 0) return std::unexpected(fmt::format("{}: {}", path.string(), platform::error_text(errno)));
  platform::Fd fd(raw);

  std::string text;
  text += "program: " + literal(command.program.native()) + "\n";
  text += "arguments (values redacted): [";
  const auto redacted = redact_arguments(command.args);
  for (std::size_t i = 0; i < redacted.size(); ++i) text += (i ? ", " : "") + literal(redacted[i]);
  text += "]\n";
  text += command.working_folder ? "cwd: Some(" + literal(command.working_folder->native()) + ")\n" : "cwd: None\n";
  text += "error: " + error + "\n";
  text += path_line("program", command.program);
  std::optional<std::string> failed;
  auto working = absolute_of(command.working_folder.value_or("."));
  if (!working) {
    failed = working.error();
  } else {
    text += path_line("working directory", *working);
    const fs::path program = *working / command.program;
    for (fs::path up = program.parent_path(); within(up, home); up = up.parent_path()) {
      text += path_line("completion marker candidate", up / ".installed");
      if (up == up.parent_path()) break;
    }
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      auto value = child_value(command, name);
      text += fmt::format("{}: {}\n", name, value ? "Some(" + literal(*value) + ")" : std::string("None"));
      if (value) text += path_line(name, *value);
    }
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fmt::format("{}: {}", path.string(), platform::error_text(errno)));
    done += static_cast<std::size_t>(n);
  }
  fd = platform::Fd();
  prune_failure_logs(folder);
  if (failed) return std::unexpected(*failed);
  return path;
}

}  // namespace

std::string redact_argument(std::string_view argument) {
  const std::string text = text::lossy_utf8(argument);
  if (text.size() >= 2 && text.starts_with("--") && text.find('=') == std::string::npos) return text;
  return "<redacted>";
}

std::vector<std::string> redact_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> out;
  out.reserve(arguments.size());
  for (const auto& argument : arguments) out.push_back(redact_argument(argument));
  return out;
}

std::expected<launch::SpawnedProcess, SpawnError> spawn_with_diagnostics(launch::Command& command,
                                                                          const launch::SpawnOptions& options) {
  command.env.push_back({game_command_entry, std::nullopt});
  SpawnError error;
  auto working = absolute_of(command.working_folder.value_or("."));
  if (!working) {
    error = {EINVAL, working.error()};
  } else {
    auto started = launch::spawn_process(command, options);
    if (started) return std::move(*started);
    struct stat info {};
    if (::stat(working->c_str(), &info) != 0) {
      const int err = errno;
      error = {err, fmt::format("open working directory {}: {}", working->string(), platform::error_text(err))};
    } else {
      error = {started.error(), fmt::format("execute {} (working directory {}): {}", command.program.string(),
                                            working->string(), platform::error_text(started.error()))};
    }
  }
  auto log = write_failure_log(command, error.text);
  if (log) {
    error.text += "; diagnostic log: " + log->string();
  } else {
    error.text += "; could not write launcher diagnostic log: " + log.error();
  }
  return std::unexpected(std::move(error));
}

void record_game_command(launch::Command& command) {
  auto source = command.env_change("CORVANE_RUNTIME_SOURCE");
  if (!source || !*source) return;
  nlohmann::json words = nlohmann::json::array();
  words.push_back(text::lossy_utf8(command.program.native()));
  for (const auto& argument : command.args) words.push_back(text::lossy_utf8(argument));
  std::erase_if(command.env, [](const launch::Command::EnvChange& c) { return c.name == game_command_entry; });
  command.env.push_back({game_command_entry, words.dump()});
}

fs::path resolve_server_dir(const std::optional<fs::path>& folder) {
  if (folder) return *folder;
  auto settings = settings_file::load();
  if (settings.server_dir) return *settings.server_dir;
  return data_location::launcher_home() / "server";
}

}  // namespace corvane::run_leases
