#include "run_leases/update_routines.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "corvane/base/digest.hpp"
#include "corvane/platform/folder_handles.hpp"

namespace corvane::run_leases {

namespace fs = std::filesystem;

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool plain_name(const fs::path& component) {
  const auto text = component.native();
  return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos;
}

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::string stamp_of(const struct stat& st) {
  return std::to_string(st.st_size) + ":" + std::to_string(nanoseconds(st.st_mtim)) + ":" +
         std::to_string(nanoseconds(st.st_ctim));
}

}  // namespace

bool is_staging_folder_name(std::string_view name) {
  const auto hyphen = name.find('-');
  if (hyphen == std::string_view::npos) return false;
  auto number = name.substr(0, hyphen);
  const auto hex = name.substr(hyphen + 1);
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty() || number.size() > 20) return false;
  std::uint64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return false;
  if (hex.size() != 32) return false;
  for (char c : hex)
    if (!is_hex(c)) return false;
  return true;
}

std::optional<fs::path> safe_join(const fs::path& base, const fs::path& path) {
  auto b = base.begin();
  auto p = path.begin();
  for (; b != base.end(); ++b) {
    if (b->empty()) continue;  // a trailing separator of the base
    if (p == path.end() || *p != *b) return std::nullopt;
    ++p;
  }
  if (p == path.end()) return std::nullopt;
  const fs::path first = *p;
  if (!is_staging_folder_name(first.native())) return std::nullopt;
  bool more = false;
  for (++p; p != path.end(); ++p) {
    if (p->empty()) continue;  // a trailing separator
    if (!plain_name(*p)) return std::nullopt;
    more = true;
  }
  if (!more) return std::nullopt;
  return base / first;
}

std::expected<void, std::string> remove_inside(const fs::path& base, const fs::path& path) {
  auto folder = safe_join(base, path);
  if (!folder) return std::unexpected(path.string() + " is not inside an update staging folder of " + base.string());
  // The staging folder is removed by its name below the open base, so a link in its place is
  // removed as a link and nothing it points at is touched.
  auto dir = platform::open_folder(base, false);
  if (!dir) return std::unexpected(base.string() + ": " + platform::error_text(dir.error()));
  auto removed = platform::remove_tree_at(dir->get(), folder->filename().string());
  if (!removed) {
    const fs::path where = removed.error().path.empty() ? *folder : *folder / removed.error().path;
    return std::unexpected(where.string() + ": " + platform::error_text(removed.error().code));
  }
  return {};
}

std::optional<std::string> file_fingerprint(const fs::path& path) {
  struct stat before{};
  if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
  const auto first = stamp_of(before);

  platform::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  struct stat opened{};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return std::nullopt;
  const auto second = stamp_of(opened);

  digest::Hasher hasher(digest::Algorithm::sha256);
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const auto got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  const auto hex = hasher.finish_hex();

  struct stat after{};
  if (::lstat(path.c_str(), &after) != 0) return std::nullopt;
  const auto third = stamp_of(after);
  if (first != second || second != third) return std::nullopt;
  return third + " " + hex;
}

std::string docs_install_url(std::string_view site) {
  while (site.ends_with('/')) site.remove_suffix(1);
  return std::string(site) + "/docs/install";
}

}  // namespace corvane::run_leases
