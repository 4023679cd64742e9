#include "java_launch/eula.hpp"

#include <fmt/format.h>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/folder_handles.hpp"

namespace corvane::java_launch {

std::expected<void, std::string> write_eula(const std::filesystem::path& server_folder) {
  std::error_code ec;
  std::filesystem::create_directories(server_folder, ec);
  if (ec) return std::unexpected(ec.message());
  const std::string text = fmt::format(
      "#By changing the setting below to TRUE you are indicating your agreement to our EULA ({}).\neula=true\n",
      eula_address);
  auto written = files::write_atomic_raw(server_folder / "eula.txt", text);
  if (!written) return std::unexpected(platform::error_text(written.error()));
  return {};
}

bool eula_accepted(const std::filesystem::path& server_folder) {
  auto bytes = files::read(server_folder / "eula.txt", 1 << 20);
  if (!bytes || !text::valid_utf8(*bytes)) return false;
  for (auto line : text::split(*bytes, '\n')) {
    if (text::trim(line) == "eula=true") return true;
  }
  return false;
}

}  // namespace corvane::java_launch
