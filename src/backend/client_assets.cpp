#include "backend/client_assets.hpp"

#include <system_error>

#include "backend/research_lock.hpp"
#include "backend/versions.hpp"
#include "corvane/base/files.hpp"

namespace corvane::backend {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> version_client_data_dir(std::string_view tag) {
  auto folder = version_dir(tag);
  if (!folder) return std::unexpected(folder.error());
  std::string minecraft = "26.3";
  if (auto fields = research_lock_fields(*folder); fields && (*fields)[0].is_string()) {
    // The version comes from a file of the build: only a plain name becomes a folder.
    auto named = (*fields)[0].get<std::string>();
    if (files::safe_component(named)) minecraft = std::move(named);
  }
  return *folder / ".local" / "corvane-client" / minecraft;
}

bool client_assets_present(std::string_view tag) {
  auto folder = version_client_data_dir(tag);
  if (!folder) return false;
  std::error_code ec;
  return fs::exists(*folder / "assets" / "minecraft" / "sounds.json", ec) && !ec;
}

}  // namespace corvane::backend
