#include "instances/identity.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "backend/data_location.hpp"
#include "corvane/base/files.hpp"
#include "instances/make.hpp"
#include "instances/store.hpp"

namespace corvane::instances {

namespace fs = std::filesystem;

namespace {

std::string system_text(int err) { return std::generic_category().message(err); }

bool fill_random(void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::getrandom(p + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// ".tmp" and six random letters and digits.
std::string temporary_name() {
  static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6]{};
  fill_random(bytes, sizeof bytes);
  std::string name = ".tmp";
  for (unsigned char b : bytes) name += alphabet[b % alphabet.size()];
  return name;
}

std::expected<void, int> write_whole(const fs::path& path, const InstanceId& id) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(errno);
  std::size_t done = 0;
  int err = 0;
  while (done < id.size()) {
    ssize_t n = ::write(fd, id.data() + done, id.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  ::close(fd);
  if (err != 0) {
    ::unlink(path.c_str());
    return std::unexpected(err);
  }
  return {};
}

void report(const fs::path& marker, std::string_view error) { fmt::print(stderr, "{}: {}\n", marker.string(), error); }

}  // namespace

std::expected<std::optional<InstanceId>, ReadFailure> read_id_marker(const fs::path& marker) {
  auto bytes = files::read_raw(marker, InstanceId{}.size());
  if (!bytes) {
    if (bytes.error().missing()) return std::nullopt;
    if (bytes.error().kind == files::ReadError::Kind::too_large) {
      return std::unexpected(ReadFailure{"invalid instance identity", true});
    }
    return std::unexpected(ReadFailure{bytes.error().reason, false});
  }
  InstanceId id{};
  if (bytes->size() != id.size()) return std::unexpected(ReadFailure{"invalid instance identity", true});
  std::memcpy(id.data(), bytes->data(), id.size());
  return id;
}

std::optional<InstanceId> folder_identity(const fs::path& folder) {
  const fs::path marker = folder / id_marker_name;
  auto existing = read_id_marker(marker);
  if (!existing) {
    report(marker, existing.error().text);
    return std::nullopt;
  }
  if (*existing) return **existing;

  InstanceId id{};
  if (!fill_random(id.data(), id.size())) {
    report(marker, system_text(errno));
    return std::nullopt;
  }
  const fs::path temporary = folder / temporary_name();
  if (auto written = write_whole(temporary, id); !written) {
    report(marker, system_text(written.error()));
    return std::nullopt;
  }
  // Never replaces: when another process put its marker first, its id is the one.
  int renamed = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, marker.c_str(), RENAME_NOREPLACE);
  int err = renamed == 0 ? 0 : errno;
  if (renamed != 0) ::unlink(temporary.c_str());
  if (err == EEXIST) {
    auto again = read_id_marker(marker);
    if (again && *again) return **again;
    report(marker, again ? system_text(ENOENT) : again.error().text);
    return std::nullopt;
  }
  if (err != 0) {
    report(marker, system_text(err));
    return std::nullopt;
  }
  (void)files::sync_folder(folder);
  return id;
}

std::expected<IdentityRef, std::string> instance_id_marker(const std::string& key) {
  IdentityRef ref{key, std::nullopt};
  if (key == home_key) return ref;
  const fs::path launcher_home = data_location::launcher_home();
  auto lock = lock_store(launcher_home);
  if (!lock) return std::unexpected(lock.error());
  auto view = read_store_view(data_location::game_home(), launcher_home);
  if (!view) return std::unexpected(view.error());
  for (const auto& instance : view->list) {
    if (instance.key == key && !instance.java && instance.kind != InstanceKind::Home) {
      ref.id = folder_identity(instance.folder);
      break;
    }
  }
  return ref;
}

std::expected<void, std::string> write_icon(const fs::path& folder, const std::optional<std::string>& bytes,
                                            const Remover& remover) {
  const fs::path icon = folder / icon_file_name;
  if (!bytes) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(icon, ec))) return {};
    return remover(icon);
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  auto written = files::write_atomic_raw(icon, *bytes, {.temp_name = "icon.png.part"});
  if (!written) return std::unexpected(fmt::format("{}: {}", icon.string(), system_text(written.error())));
  return {};
}

std::expected<std::string, ReadFailure> read_capped(const fs::path& path, std::uint64_t limit) {
  auto bytes = files::read_raw(path, limit);
  if (bytes) return std::move(*bytes);
  if (bytes.error().kind == files::ReadError::Kind::too_large)
    return std::unexpected(ReadFailure{"file too large", true});
  return std::unexpected(ReadFailure{bytes.error().reason, false});
}

}  // namespace corvane::instances
