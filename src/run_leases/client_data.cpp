#include "run_leases/client_data.hpp"

#include "backend/data_location.hpp"
#include "backend/paths.hpp"

namespace corvane::run_leases {

namespace fs = std::filesystem;

std::expected<void, LeaseError> client_data_folders(const fs::path& folder) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) return std::unexpected(LeaseError::io_error_at(folder, ec.value()));
  const fs::path home = data_location::launcher_home();
  auto root = open_root(home, false);
  if (!root) return std::unexpected(root.error());
  const fs::path canonical_home = fs::canonical(home, ec);
  if (ec) return std::unexpected(LeaseError::io_error_at(home, ec.value()));
  if (!backend::path_within(canonical, canonical_home)) return {};

  std::vector<fs::path> present;
  for (auto name : client_data_subfolders) {
    const fs::path sub = canonical / fs::path(name);
    const bool exists = fs::exists(sub, ec);
    if (ec) return std::unexpected(LeaseError::io_error_at(sub, ec.value()));
    if (exists) present.push_back(sub);
  }
  for (const auto& sub : present) {
    auto fd = platform::open_folder(sub, false);
    if (!fd) return std::unexpected(with_path_context(LeaseError::io_error(fd.error()), sub));
    auto lease = lock_lease(*root, fd->get(), false);
    if (!lease) return std::unexpected(with_path_context(lease.error(), sub));
  }
  return {};
}

namespace {

void walk(const fs::path& base, const fs::path& relative, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(base / relative, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path child = relative / it->path().filename();
    std::error_code kind;
    if (it->is_directory(kind) && !it->is_symlink(kind)) {
      walk(base, child, out);
    } else {
      out.push_back(child);
    }
  }
}

}  // namespace

std::vector<fs::path> list_files_relative(const fs::path& base, const fs::path& relative) {
  std::vector<fs::path> out;
  walk(base, relative, out);
  return out;
}

}  // namespace corvane::run_leases
