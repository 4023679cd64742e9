// The stale run-record clean-up. A record is written by the game runtime, never by us, so
// every doubt (an odd name, an extra file, a hard link, a foreign home, a changed identity)
// leaves it in place.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>

#include "run_leases/run_leases.hpp"

namespace corvane::run_leases {

namespace {

using nlohmann::json;
using platform::Fd;

constexpr std::array<const char*, 5> kRecordFiles{"launch.json", "stdout.log", "stderr.log", "stdout.log.1",
                                                  "stderr.log.1"};
constexpr off_t kLogLimit = 16 * 1024 * 1024;
constexpr std::size_t kControlLimit = 65536;

bool record_name(const std::string& name) {
  if (name.size() != 64) return false;
  for (char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

struct Tree {
  std::string path;
  FileIdentity identity;
  std::optional<FileIdentity> complete;
};

struct Control {
  std::string data;
  std::vector<Tree> trees;
  std::array<FileIdentity, 2> roots;
};

// An object with exactly the named members (some optional ones may be missing).
bool members_only(const json& value, std::initializer_list<const char*> names) {
  if (!value.is_object()) return false;
  for (const auto& [key, _] : value.items()) {
    bool known = false;
    for (const char* name : names) known = known || key == name;
    if (!known) return false;
  }
  for (const char* name : names) {
    if (!value.contains(name)) return false;
  }
  return true;
}

std::optional<std::uint64_t> unsigned_number(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  return std::nullopt;
}

std::optional<FileIdentity> identity(const json& value) {
  if (!value.is_array() || value.size() != 2) return std::nullopt;
  auto volume = unsigned_number(value[0]);
  auto index = unsigned_number(value[1]);
  if (!volume || !index) return std::nullopt;
  return FileIdentity{*volume, *index};
}

// A platform path as the runtime writes it on this system: {"Unix": [bytes]}, absolute.
std::optional<std::string> os_path(const json& value) {
  if (!members_only(value, {"Unix"}) || !value["Unix"].is_array()) return std::nullopt;
  std::string out;
  for (const auto& byte : value["Unix"]) {
    auto b = unsigned_number(byte);
    if (!b || *b > 255) return std::nullopt;
    out.push_back(static_cast<char>(*b));
  }
  if (out.empty() || out.front() != '/') return std::nullopt;  // control path must be absolute
  return out;
}

std::optional<Control> parse_control(std::string_view text) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !members_only(doc, {"version", "key", "entry", "roots"})) return std::nullopt;
  if (unsigned_number(doc["version"]) != 1u) return std::nullopt;
  const json& key = doc["key"];
  if (!key.is_array() || key.size() != 16) return std::nullopt;
  for (const auto& k : key) {
    auto n = unsigned_number(k);
    if (!n || *n > 255) return std::nullopt;
  }
  const json& entry = doc["entry"];
  if (!members_only(entry, {"version", "data", "trees"}) || unsigned_number(entry["version"]) != 1u) return std::nullopt;
  Control control;
  auto data = os_path(entry["data"]);
  if (!data) return std::nullopt;
  control.data = *data;
  if (!entry["trees"].is_array()) return std::nullopt;
  for (const auto& t : entry["trees"]) {
    if (!members_only(t, {"path", "identity", "complete"})) return std::nullopt;
    Tree tree;
    auto path = os_path(t["path"]);
    auto id = identity(t["identity"]);
    if (!path || !id) return std::nullopt;
    tree.path = *path;
    tree.identity = *id;
    if (!t["complete"].is_null()) {
      tree.complete = identity(t["complete"]);
      if (!tree.complete) return std::nullopt;
    }
    control.trees.push_back(std::move(tree));
  }
  const json& roots = doc["roots"];
  if (!roots.is_array() || roots.size() != 2) return std::nullopt;
  for (std::size_t i = 0; i < 2; ++i) {
    auto id = identity(roots[i]);
    if (!id) return std::nullopt;
    control.roots[i] = *id;
  }
  return control;
}

std::optional<FileIdentity> folder_identity(const std::string& path) {
  auto fd = platform::open_folder(path, false);
  if (!fd) return std::nullopt;
  auto id = platform::identity_of(fd->get());
  if (!id) return std::nullopt;
  return *id;
}

FileIdentity identity_of_stat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

struct Noted {
  std::string name;
  FileIdentity identity;
};

// Reads one record; none when it must stay. An I/O error ends the whole clean-up.
std::expected<std::optional<std::vector<Noted>>, LeaseError> inspect(int record_fd, const FileIdentity& record_id,
                                                                     const FileIdentity& root_id) {
  using Result = std::optional<std::vector<Noted>>;
  auto names = platform::list_names(record_fd);
  if (!names) return std::unexpected(LeaseError::io_error(names.error()));
  std::vector<Noted> noted;
  std::optional<Control> control;
  for (const auto& name : *names) {
    bool known = false;
    for (const char* file : kRecordFiles) known = known || name == file;
    if (!known) return Result{};
    struct stat st {};
    if (::fstatat(record_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::unexpected(LeaseError::io_error(errno));
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return Result{};
    if (name != "launch.json" && st.st_size > kLogLimit) return Result{};
    auto fd = platform::open_file_at(record_fd, name, O_RDONLY);
    if (!fd) return Result{};
    struct stat open_st {};
    if (::fstat(fd->get(), &open_st) != 0) return std::unexpected(LeaseError::io_error(errno));
    if (identity_of_stat(open_st) != identity_of_stat(st) || !S_ISREG(open_st.st_mode) || open_st.st_nlink != 1) {
      return Result{};
    }
    if (name == "launch.json") {
      std::string text(kControlLimit + 1, '\0');
      std::size_t got = 0;
      while (got < text.size()) {
        ssize_t n = ::read(fd->get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(LeaseError::io_error(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
      }
      if (got <= kControlLimit) control = parse_control(std::string_view(text.data(), got));
    }
    noted.push_back({name, identity_of_stat(open_st)});
  }

  if (!control) return Result{};
  if (control->trees.empty() || control->trees.size() > 16) return Result{};
  bool any_complete = false;
  for (const auto& tree : control->trees) any_complete = any_complete || tree.complete.has_value();
  if (!any_complete) return Result{};
  for (const auto& root : control->roots) {
    bool found = false;
    for (const auto& tree : control->trees) found = found || tree.identity == root;
    if (!found) return Result{};
  }
  if (folder_identity(control->data) != root_id) return Result{};
  bool self = false;
  for (const auto& tree : control->trees) {
    if (tree.identity == record_id && folder_identity(tree.path) == record_id) self = true;
  }
  if (!self) return Result{};
  for (const auto& file : noted) {
    struct stat st {};
    if (::fstatat(record_fd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::unexpected(LeaseError::io_error(errno));
    }
    if (identity_of_stat(st) != file.identity) return Result{};
  }
  return Result{std::move(noted)};
}

}  // namespace

std::expected<std::size_t, LeaseError> collect_stale_records(const RegistryGuard& guard) {
  auto records = platform::open_folder_at(guard.root.get(), "run-records");
  if (!records) {
    if (records.error() == ENOENT) return 0;
    return std::unexpected(LeaseError::io_error(records.error()));
  }
  auto root_id = platform::identity_of(guard.root.get());
  if (!root_id) return std::unexpected(LeaseError::io_error(root_id.error()));
  auto names = platform::list_names(records->get());
  if (!names) return std::unexpected(LeaseError::io_error(names.error()));

  std::size_t removed = 0;
  for (const auto& name : *names) {
    if (!record_name(name)) continue;
    auto record = platform::open_folder_at(records->get(), name);
    if (!record) continue;  // a link, a file or gone
    auto record_id = platform::identity_of(record->get());
    if (!record_id) return std::unexpected(LeaseError::io_error(record_id.error()));
    auto noted = inspect(record->get(), *record_id, *root_id);
    if (!noted) return std::unexpected(noted.error());
    if (!*noted) continue;
    auto again = platform::open_folder_at(records->get(), name);
    if (!again) continue;
    auto again_id = platform::identity_of(again->get());
    if (!again_id) return std::unexpected(LeaseError::io_error(again_id.error()));
    if (*again_id != *record_id) continue;
    for (const auto& file : **noted) {
      if (::unlinkat(record->get(), file.name.c_str(), 0) != 0) return std::unexpected(LeaseError::io_error(errno));
    }
    if (::unlinkat(records->get(), name.c_str(), AT_REMOVEDIR) != 0) {
      return std::unexpected(LeaseError::io_error(errno));
    }
    ++removed;
  }
  return removed;
}

}  // namespace corvane::run_leases
