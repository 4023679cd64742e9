#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>

#include "corvane/platform/folder_handles.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::run_leases {

namespace fs = std::filesystem;
using platform::Fd;

std::expected<void, std::string> touch_last_used(const fs::path& given) {
  std::error_code ec;
  fs::path path = fs::absolute(given, ec).lexically_normal();
  if (ec) return std::unexpected(fmt::format("{}: {}", given.string(), ec.message()));
  if (!path.has_filename()) path = path.parent_path();
  auto fail = [](const fs::path& p, int err) {
    return std::unexpected(fmt::format("{}: {}", p.string(), platform::error_text(err)));
  };

  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return fail(path, errno);
  }
  if (S_ISLNK(st.st_mode)) return std::unexpected(fmt::format("{} is a link.", path.string()));
  const bool folder = S_ISDIR(st.st_mode);
  if (!folder && !S_ISREG(st.st_mode)) {
    return std::unexpected(fmt::format("{} is neither a folder nor a file.", path.string()));
  }
  // The parent of a file, or the folder itself, is reached from "/" one component at a
  // time, refusing links, so a link swapped in on the way cannot redirect the write.
  fs::path marker_folder = folder ? path : path.parent_path();
  std::string marker = folder ? ".last-used" : fmt::format(".{}.last-used", path.filename().string());
  auto top = platform::open_folder("/");
  if (!top) return fail("/", top.error());
  fs::path walked = "/";
  Fd current = std::move(*top);
  for (const auto& part : marker_folder.relative_path()) {
    walked /= part;
    auto next = platform::open_folder_at(current.get(), part);
    if (!next) {
      if (next.error() == ELOOP || next.error() == ENOTDIR) {
        return std::unexpected(fmt::format("{} is a link.", walked.string()));
      }
      return fail(walked, next.error());
    }
    current = std::move(*next);
  }
  auto file = platform::open_file_at(current.get(), marker, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file) return fail(marker_folder / marker, file.error());
  ::futimens(file->get(), nullptr);
  return {};
}

}  // namespace corvane::run_leases
