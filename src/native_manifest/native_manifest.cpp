#include "native_manifest/native_manifest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <sstream>
#include <system_error>

#include "corvane/base/files.hpp"

namespace corvane::native_manifest {

namespace {

std::string errno_text(int err) { return std::system_category().message(err); }

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  // A generated build's manifest: some hundred lines.
  auto bytes = files::read_raw(path, 4 << 20);
  if (!bytes) return std::unexpected(std::move(bytes.error().reason));
  return std::move(*bytes);
}

// Through a temporary sibling and a rename, so a failed write leaves the old manifest.
std::expected<void, std::string> write_text(const std::filesystem::path& path, std::string_view text) {
  auto written = files::write_atomic_raw(path, text, {.temp_name = ".Cargo.toml.tmp"});
  if (!written) return std::unexpected(errno_text(written.error()));
  return {};
}

}  // namespace

std::expected<void, std::string> set_patch_table(const std::filesystem::path& folder, const toml::table& patch) {
  auto path = folder / "Cargo.toml";
  auto text = read_text(path);
  if (!text) return std::unexpected(text.error());
  auto parsed = toml::parse(*text, path.string());
  if (!parsed) {
    const auto& error = parsed.error();
    return std::unexpected(fmt::format("Cargo.toml: {} at line {} column {}", error.description(),
                                       error.source().begin.line, error.source().begin.column));
  }
  toml::table document = std::move(parsed).table();
  document.insert_or_assign("patch", patch);
  std::ostringstream out;
  out << document << "\n";
  return write_text(path, out.str());
}

}  // namespace corvane::native_manifest
