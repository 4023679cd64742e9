#include "backend/client_assets.hpp"

#include <system_error>

#include "backend/versions.hpp"

namespace corvane::backend {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> version_client_data_dir(std::string_view tag) {
  auto folder = version_dir(tag);
  if (!folder) return std::unexpected(folder.error());
  return client_data_path(*folder);
}

bool client_assets_present(std::string_view tag) {
  auto folder = version_client_data_dir(tag);
  if (!folder) return false;
  std::error_code ec;
  return fs::exists(*folder / "assets" / "minecraft" / "sounds.json", ec) && !ec;
}

}  // namespace corvane::backend
