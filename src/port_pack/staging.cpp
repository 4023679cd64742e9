#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "corvane/base/text.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "port_pack/port_pack.hpp"

namespace corvane::port_pack {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view too_large = "resource packs exceed 512 MiB";

std::string system_text(int err) { return std::generic_category().message(err); }

std::string at(const fs::path& path, int err) { return fmt::format("{}: {}", path.string(), system_text(err)); }

std::string lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool reserved_stem(std::string_view component) {
  std::string stem = text::ascii_lower(component.substr(0, component.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' && stem[3] <= '9';
}

bool unsafe_component(std::string_view c) {
  if (c.empty() || c == "." || c == "..") return true;
  if (c.back() == ' ' || c.back() == '.') return true;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const auto byte = static_cast<unsigned char>(c[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    // U+0080 to U+009F are the two bytes C2 80 to C2 9F.
    if (byte == 0xc2 && i + 1 < c.size() && static_cast<unsigned char>(c[i + 1]) <= 0x9f) return true;
    if (std::string_view("\\:*?\"<>|").find(c[i]) != std::string_view::npos) return true;
  }
  return reserved_stem(c);
}

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  for (auto piece : text::split(path, '/')) out.emplace_back(piece);
  return out;
}

// The names of a folder, or the system's text alone.
std::expected<std::vector<std::string>, std::string> folder_names(const fs::path& folder) {
  auto fd = platform::open_folder(folder);
  if (!fd) return std::unexpected(system_text(fd.error()));
  auto names = platform::list_names(fd->get());
  if (!names) return std::unexpected(system_text(names.error()));
  return std::move(*names);
}

// At most `allowed` bytes of an open file; one byte more is the budget error.
std::expected<std::string, std::string> read_limited(int fd, std::uint64_t allowed) {
  std::string out;
  std::array<char, 65536> buffer{};
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (n == 0) return out;
    if (out.size() + static_cast<std::uint64_t>(n) > allowed) return std::unexpected(std::string(too_large));
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

void remove_target(const fs::path& target) {
  std::error_code ec;
  fs::remove_all(target, ec);
}

}  // namespace

std::expected<void, std::string> check_resource_pack_path(std::string_view path) {
  if (path.size() > 4096 || std::ranges::count(path, '/') >= 64) {
    return std::unexpected(std::string("resource-pack path is too deep or long"));
  }
  for (auto component : text::split(path, '/')) {
    if (unsafe_component(component)) return std::unexpected(fmt::format("unsafe resource-pack path: {}", path));
  }
  return {};
}

std::expected<struct stat, std::string> plain_entry_metadata(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(at(path, errno));
  if (S_ISLNK(st.st_mode)) {
    return std::unexpected(fmt::format("{}: expected a regular file or directory, not a link", path.string()));
  }
  return st;
}

std::expected<void, std::string> read_resource_pack_files(const fs::path& root, std::string_view relative,
                                                          PackFiles& files, std::uint64_t& budget) {
  const fs::path full = relative.empty() ? root : root / relative;
  auto metadata = plain_entry_metadata(full);
  if (!metadata) return std::unexpected(metadata.error());
  if (!relative.empty()) {
    if (auto checked = check_resource_pack_path(relative); !checked) return checked;
  }
  if (!S_ISDIR(metadata->st_mode)) {
    // A FIFO or device would hang the reader or never end: only plain files are packs.
    if (!S_ISREG(metadata->st_mode)) {
      return std::unexpected(fmt::format("{}: expected a regular file or directory", full.string()));
    }
    const std::uint64_t remaining = budget > resource_pack_budget ? 0 : resource_pack_budget - budget;
    if (static_cast<std::uint64_t>(metadata->st_size) > remaining) return std::unexpected(std::string(too_large));
    platform::Fd fd(::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(system_text(errno));
    if (auto checked = check_resource_pack_path(relative); !checked) return checked;
    const std::string key(relative);
    if (files.contains(key)) return std::unexpected(fmt::format("duplicate resource-pack entry: {}", key));
    if (files.size() >= resource_pack_file_limit) {
      return std::unexpected(fmt::format("more than {} resource-pack files", resource_pack_file_limit));
    }
    auto bytes = read_limited(fd.get(), remaining);
    if (!bytes) return std::unexpected(bytes.error());
    budget += bytes->size();
    files.emplace(key, std::move(*bytes));
    return {};
  }
  auto names = folder_names(full);
  if (!names) return std::unexpected(names.error());
  std::ranges::sort(*names);
  for (const auto& name : *names) {
    if (!text::valid_utf8(name)) return std::unexpected(std::string("non-UTF-8 resource-pack path"));
    const std::string child = relative.empty() ? name : fmt::format("{}/{}", relative, name);
    if (auto read = read_resource_pack_files(root, child, files, budget); !read) return read;
  }
  return {};
}

std::expected<void, std::string> check_resource_pack_case(const PackFiles& files) {
  if (files.size() > resource_pack_file_limit) {
    return std::unexpected(fmt::format("more than {} resource-pack files", resource_pack_file_limit));
  }
  std::map<std::string, std::string> lowered;
  for (const auto& [key, bytes] : files) {
    if (!lowered.emplace(lower(key), key).second) {
      return std::unexpected(fmt::format("case-conflicting resource-pack path: {}", key));
    }
  }
  const std::string* previous = nullptr;
  for (const auto& [low, key] : lowered) {
    const auto components = split_path(key);
    std::string prefix;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
      prefix += (i == 0 ? "" : "/") + components[i];
      if (lowered.contains(lower(prefix))) {
        return std::unexpected(fmt::format("file is also a resource-pack directory: {}", prefix));
      }
    }
    if (previous) {
      const auto before = split_path(*previous);
      for (std::size_t i = 0; i < before.size() && i < components.size(); ++i) {
        if (lower(before[i]) != lower(components[i])) break;
        if (before[i] != components[i]) {
          return std::unexpected(fmt::format("case-conflicting resource-pack directories: {} and {}", *previous, key));
        }
      }
    }
    previous = &key;
  }
  return {};
}

std::expected<void, std::string> ensure_folder_inside(const fs::path& base, const fs::path& folder) {
  auto base_end = base.begin();
  auto f = folder.begin();
  for (; base_end != base.end(); ++base_end, ++f) {
    if (f == folder.end() || *f != *base_end) {
      return std::unexpected(fmt::format("{}: not inside {}", folder.string(), base.string()));
    }
  }
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) return std::unexpected(at(base, ec.value()));
  const fs::path canonical_base = fs::canonical(base, ec);
  if (ec) return std::unexpected(at(base, ec.value()));
  fs::path current = base;
  for (; f != folder.end(); ++f) {
    if (f->empty() && std::next(f) == folder.end()) break;  // a trailing separator
    if (f->empty() || *f == "." || *f == ".." || f->has_root_directory()) {
      return std::unexpected(fmt::format("{}: not a plain path", folder.string()));
    }
    current /= *f;
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return std::unexpected(at(current, errno));
      if (::mkdir(current.c_str(), 0755) != 0) return std::unexpected(at(current, errno));
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{}: not an ordinary directory", current.string()));
  }
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) return std::unexpected(at(folder, ec.value()));
  auto c = canonical.begin();
  for (const auto& component : canonical_base) {
    if (c == canonical.end() || *c != component) {
      return std::unexpected(fmt::format("{}: leaves {}", folder.string(), base.string()));
    }
    ++c;
  }
  return {};
}

std::expected<Outcome, std::string> stage_resource_pack(const fs::path& destination, std::string_view name,
                                                        const PackFiles& files) {
  const fs::path game_folder = destination.parent_path();
  if (game_folder.empty() || game_folder == destination) {
    return std::unexpected(std::string("no resource-pack folder parent"));
  }
  if (auto inside = ensure_folder_inside(game_folder, destination); !inside) return std::unexpected(inside.error());

  auto existing = folder_names(destination);
  if (!existing) return std::unexpected(existing.error());
  const std::string lowered = lower(name);
  for (const auto& entry : *existing) {
    const std::string shown = text::lossy_utf8(entry);
    if (shown != name && lower(shown) == lowered) {
      return Outcome{StagingState::conflict, fmt::format("case-conflicting existing pack {} preserved", shown)};
    }
  }

  const fs::path target = destination / name;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    PackFiles present;
    std::uint64_t budget = 0;
    if (auto read = read_resource_pack_files(destination, name, present, budget); !read) {
      return std::unexpected(read.error());
    }
    if (present == files) return Outcome{StagingState::available, "already staged"};
    return Outcome{StagingState::conflict, "existing pack preserved; different incoming content"};
  }
  if (errno != ENOENT) return std::unexpected(system_text(errno));

  const bool folder_pack = !files.contains(std::string(name));
  if (folder_pack && ::mkdir(target.c_str(), 0755) != 0) return std::unexpected(at(target, errno));
  for (const auto& [key, bytes] : files) {
    const fs::path file = destination / key;
    const fs::path parent = file.parent_path();
    if (parent.empty()) return std::unexpected(std::string("no resource-pack parent"));
    if (auto inside = ensure_folder_inside(game_folder, parent); !inside) return std::unexpected(inside.error());
    platform::Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) {
      const int err = errno;
      if (folder_pack) remove_target(target);
      return std::unexpected(at(file, err));
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
      ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int err = n < 0 ? errno : EIO;
        remove_target(target);
        return std::unexpected(at(file, err));
      }
      written += static_cast<std::size_t>(n);
    }
  }
  return Outcome{StagingState::available, "staged; enable in Resource Packs (rendering not checked)"};
}

bool is_resource_pack(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return path.extension() == ".zip";
  if (!S_ISDIR(st.st_mode)) return false;
  return ::lstat((path / "pack.mcmeta").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<fs::path> list_resource_packs(const fs::path& folder) {
  const fs::path packs = folder / "resourcepacks";
  struct stat st {};
  if (::lstat(packs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  auto names = folder_names(packs);
  if (!names) return {};
  std::vector<fs::path> out;
  for (const auto& name : *names) {
    if (is_resource_pack(packs / name)) out.push_back(packs / name);
  }
  std::ranges::sort(out);
  return out;
}

std::expected<std::map<std::string, Outcome>, std::string> stage_resource_packs(const fs::path& source,
                                                                                const fs::path& destination) {
  std::map<std::string, Outcome> outcomes;
  for (const auto& pack : list_resource_packs(source)) {
    const std::string name = pack.filename().string();
    if (!text::valid_utf8(name)) return std::unexpected(std::string("non-UTF-8 resource-pack name"));
    PackFiles files;
    std::uint64_t budget = 0;
    if (auto read = read_resource_pack_files(source / "resourcepacks", name, files, budget); !read) {
      return std::unexpected(read.error());
    }
    if (auto checked = check_resource_pack_case(files); !checked) return std::unexpected(checked.error());
    auto outcome = stage_resource_pack(destination / "resourcepacks", name, files);
    if (!outcome) return std::unexpected(outcome.error());
    outcomes["resourcepacks/" + name] = std::move(*outcome);
  }
  return outcomes;
}

std::expected<Report, std::string> stage_profile_resource_packs(const fs::path& pack_folder,
                                                                const fs::path& game_folder) {
  auto staged = stage_resource_packs(pack_folder, game_folder);
  if (!staged) return std::unexpected(staged.error());
  Report report;
  for (auto& [key, outcome] : *staged) report.files[key.substr(std::string_view("resourcepacks/").size())] = outcome;
  return report;
}

}  // namespace corvane::port_pack
