#include "backend/folder_copy.hpp"

#include <fmt/format.h>
#include <utility>
#include <vector>

namespace corvane::backend {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> failure(const fs::path& path, const std::error_code& ec) {
  return std::unexpected(fmt::format("{}: {}", path.string(), ec.message()));
}

}  // namespace

std::expected<void, std::string> copy_file(const fs::path& source, const fs::path& target, bool keep_unchanged) {
  std::error_code ec;
  if (!keep_unchanged) {
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return failure(source, ec);
    return {};
  }
  auto time = fs::last_write_time(source, ec);
  if (ec) return failure(source, ec);
  auto size = fs::file_size(source, ec);
  if (ec) return failure(source, ec);
  std::error_code target_ec;
  if (fs::is_regular_file(fs::symlink_status(target, target_ec)) && fs::file_size(target, target_ec) == size &&
      fs::last_write_time(target, target_ec) == time && !target_ec) {
    return {};
  }
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return failure(source, ec);
  fs::last_write_time(target, time, ec);
  if (ec) return failure(target, ec);
  return {};
}

std::expected<void, std::string> copy_folder_tree(const fs::path& source, const fs::path& destination,
                                                  const CopyOptions& options) {
  // Iterative, so the depth of a tree is no limit.
  std::vector<std::pair<fs::path, fs::path>> pending{{source, destination}};
  while (!pending.empty()) {
    auto [from, to] = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) return failure(to, ec);
    fs::directory_iterator it(from, ec);
    if (ec) return failure(from, ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path entry = it->path();
      if (options.skip && entry.lexically_normal() == options.skip->lexically_normal()) continue;
      const fs::path target = to / entry.filename();
      auto status = it->symlink_status(ec);
      if (ec) return failure(entry, ec);
      if (fs::is_symlink(status)) {
        if (options.links == CopyOptions::Links::skip) continue;
        auto link_target = fs::read_symlink(entry, ec);
        if (ec) return failure(entry, ec);
        fs::remove(target, ec);
        ec.clear();
        fs::create_symlink(link_target, target, ec);
        if (ec) return failure(target, ec);
      } else if (fs::is_directory(status)) {
        if (options.leave_out_folder && options.leave_out_folder(entry)) continue;
        pending.emplace_back(entry, target);
      } else if (auto copied = copy_file(entry, target, options.keep_unchanged); !copied) {
        return copied;
      }
    }
    if (ec) return failure(from, ec);
  }
  return {};
}

}  // namespace corvane::backend
