#include "run_leases/client_data.hpp"

#include <fmt/format.h>

#include <system_error>
#include <vector>

#include "backend/data_location.hpp"
#include "corvane/platform/folder_handles.hpp"

namespace corvane::run_leases {

namespace fs = std::filesystem;

namespace {

LeaseError io_at(const fs::path& path, const std::error_code& ec) {
  return LeaseError::io_error(ec.value(), fmt::format("{}: {}", path.string(), ec.message()));
}

// Both canonical: component by component.
bool inside(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (const auto& component : base) {
    if (p == path.end() || *p != component) return false;
    ++p;
  }
  return true;
}

}  // namespace

std::expected<void, LeaseError> client_data_folders(const fs::path& folder) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) return std::unexpected(io_at(folder, ec));
  const fs::path launcher_home = data_location::launcher_home();
  auto root = open_root(launcher_home);
  if (!root) return std::unexpected(root.error());
  const fs::path home = fs::canonical(launcher_home, ec);
  if (ec) return std::unexpected(io_at(launcher_home, ec));
  if (!inside(canonical, home)) return {};

  std::vector<fs::path> present;
  for (const char* name : client_data_subfolders) {
    const fs::path sub = canonical / name;
    const auto status = fs::symlink_status(sub, ec);
    if (status.type() == fs::file_type::not_found) continue;
    if (ec) return std::unexpected(io_at(sub, ec));
    present.push_back(sub);
  }
  for (const auto& sub : present) {
    // Opened as the game opens it, through a link, so the lease names the folder in use.
    auto handle = platform::open_folder(sub, false);
    if (!handle) return std::unexpected(with_path_context(LeaseError::io_error(handle.error()), sub));
    auto lease = lock_lease(*root, handle->get(), false);
    if (!lease) {
      LeaseError error = std::move(lease.error());
      if (error.kind == LeaseError::Kind::unsupported_file_system && error.detail.empty()) error.detail = sub.string();
      return std::unexpected(std::move(error));
    }
  }
  return {};
}

}  // namespace corvane::run_leases
