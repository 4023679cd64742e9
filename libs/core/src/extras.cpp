#include <fmt/format.h>

#include <optional>

#include "corvane/base/files.hpp"
#include "corvane/core/prepared_files.hpp"
#include "corvane/platform/process.hpp"
#include "corvane/base/text.hpp"

namespace corvane::prepared_files {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view no_ai_key = "noAi";

// Calls `fn` with each line without its line end ("\n", or "\r\n").
template <class F>
void for_each_line(std::string_view text, F&& fn) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    fn(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::optional<std::string_view> key_of(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return text::trim(line.substr(0, colon));
}

// The file's text; nothing when there is no file.
std::expected<std::optional<std::string>, std::string> read_text(const fs::path& path) {
  // A few "key:value" lines of the game and the launcher.
  auto text = files::read_raw(path, 1 << 20);
  if (!text && text.error().missing()) return std::nullopt;
  if (!text) return std::unexpected(fmt::format("{}: {}", path.string(), text.error().reason));
  if (!text::valid_utf8(*text)) return std::unexpected(fmt::format("{} is not UTF-8 text", path.string()));
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

bool parse_no_ai(std::string_view text) {
  bool on = false;
  for_each_line(text, [&](std::string_view line) {
    if (on) return;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    on = text::trim(line.substr(0, colon)) == no_ai_key && text::trim(line.substr(colon + 1)) == "true";
  });
  return on;
}

std::string rewrite_extras(std::string_view old_text, bool on) {
  std::string out;
  out.reserve(old_text.size() + 16);
  for_each_line(old_text, [&](std::string_view line) {
    if (key_of(line) == no_ai_key) return;
    out.append(line);
    out.push_back('\n');
  });
  out.append(fmt::format("{}:{}\n", no_ai_key, on ? "true" : "false"));
  return out;
}

std::expected<bool, std::string> read_extras_checked(const fs::path& folder) {
  auto text = read_text(folder / extras_file_name);
  if (!text) return std::unexpected(std::move(text.error()));
  return *text && parse_no_ai(**text);
}

bool read_extras(const fs::path& folder) { return read_extras_checked(folder).value_or(false); }

std::expected<platform::FileLock, std::string> lock_extras(const fs::path& folder) {
  return platform::FileLock::acquire(folder / extras_lock_name, platform::FileLock::Mode::exclusive);
}

std::expected<void, std::string> write_extras(const fs::path& folder, bool on) {
  const fs::path path = folder / extras_file_name;
  if (!on) {
    // No file is made just to say "false".
    auto text = read_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return {};
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("Could not create {}: {}", folder.string(), ec.message()));

  // Other owners of the file write their keys too: read and replace under their common lock.
  auto lock = lock_extras(folder);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto text = read_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text && !on) return {};
  const std::string updated = rewrite_extras(text->value_or(""), on);
  return files::write_atomic(path, updated, {.temp_name = fmt::format("{}.{{pid}}.tmp", extras_file_name)});
}

}  // namespace corvane::prepared_files
