#include "java_launch/version_record.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <memory>
#include <set>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "java_launch/archive_text.hpp"
#include "mojang/mojang.hpp"

namespace corvane::java_launch {

namespace fs = std::filesystem;

namespace {

// Version records and asset indexes are small; anything larger is not one.
constexpr std::uint64_t record_limit = std::uint64_t{64} << 20;

const Record* member(const Record& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const std::string* text_member(const Record& object, std::string_view key) {
  const Record* value = member(object, key);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

const Record* path_member(const Record& object, std::initializer_list<std::string_view> keys) {
  const Record* at = &object;
  for (auto key : keys) {
    at = member(*at, key);
    if (!at) return nullptr;
  }
  return at;
}

std::expected<fs::path, std::string> relative(std::string_view text) { return mojang::checked_relative_path(text); }

std::string system_text(int err) { return platform::error_text(err); }

// Writes `bytes` under `target` through a temporary file beside it, so a crash never leaves
// a cut copy under the final name.
std::expected<void, std::string> write_replacing(const fs::path& target, std::string_view bytes) {
  const fs::path temp = target.parent_path() / fmt::format(".{}.{}.part", target.filename().string(), ::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(fmt::format("{}: {}", target.string(), system_text(errno)));
  platform::Fd file(fd);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::unlink(temp.c_str());
      return std::unexpected(fmt::format("{}: {}", target.string(), system_text(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  file = platform::Fd();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("{}: {}", target.string(), system_text(err)));
  }
  return {};
}

// The name of an archive entry as a path inside the natives folder, none when it is a folder
// entry or would not stay inside.
std::optional<std::string> safe_entry_name(std::string_view stored) {
  if (stored.empty() || stored.back() == '/' || stored.back() == '\\') return std::nullopt;
  std::string name(stored);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.find('\0') != std::string::npos || name.front() == '/') return std::nullopt;
  for (auto part : text::split(name, '/')) {
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos) return std::nullopt;
  }
  return name;
}

struct ZipCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};

std::expected<void, std::string> unpack_native_archive(const fs::path& archive, const fs::path& folder,
                                                       const std::vector<std::string>& exclusions,
                                                       const NativeLimits& limits, std::uint64_t& entries_seen,
                                                       std::uint64_t& bytes_written) {
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(archive.c_str(), ZIP_RDONLY, &code));
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(native_archive_error_text(archive, reason));
  }
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (++entries_seen > limits.entries)
      return std::unexpected(fmt::format("{}: more than {} entries", archive.string(), limits.entries));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0)
      return std::unexpected(zip_strerror(zip.get()));
    if (!(stat.valid & ZIP_STAT_NAME)) continue;
    auto name = safe_entry_name(stat.name);
    if (!name) continue;
    if (std::any_of(exclusions.begin(), exclusions.end(), [&](const std::string& e) { return name->starts_with(e); }))
      continue;
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limits.entry_bytes)
      return std::unexpected(fmt::format("{}: {} is larger than {}", archive.string(), *name,
                                         files::size_text(limits.entry_bytes)));

    zip_file_t* entry = zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (!entry) return std::unexpected(zip_strerror(zip.get()));
    std::string bytes;
    char buffer[65536];
    std::optional<std::string> failed;
    while (true) {
      const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
      if (n < 0) {
        failed = zip_file_strerror(entry);
        break;
      }
      if (n == 0) break;
      // The stated size may lie: what is inflated counts.
      if (bytes.size() + static_cast<std::uint64_t>(n) > limits.entry_bytes) {
        failed = fmt::format("{}: {} is larger than {}", archive.string(), *name, files::size_text(limits.entry_bytes));
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(entry);
    if (failed) return std::unexpected(*failed);
    bytes_written += bytes.size();
    if (bytes_written > limits.total_bytes)
      return std::unexpected(fmt::format("{}: the natives are larger than {}", archive.string(),
                                         files::size_text(limits.total_bytes)));

    const fs::path target = folder / *name;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    if (auto written = write_replacing(target, bytes); !written) return std::unexpected(written.error());
  }
  return {};
}

}  // namespace

std::expected<Record, std::string> read_json_file(const fs::path& path) {
  auto bytes = files::read(path, record_limit);
  if (!bytes) return std::unexpected(bytes.error());
  auto parsed = mojang::parse_ordered_json(*bytes);
  if (!parsed) return std::unexpected(fmt::format("{}: {}", path.string(), parsed.error()));
  return std::move(*parsed);
}

std::expected<Record, std::string> read_version_json(Record record, const fs::path& game_root,
                                                     std::vector<std::string>& visited) {
  const std::string* parent_text = text_member(record, "inheritsFrom");
  if (!parent_text) return record;
  const std::string parent_id = *parent_text;
  const std::string* own_id = text_member(record, "id");
  const std::string id = own_id ? *own_id : std::string();
  visited.push_back(id);
  if (std::find(visited.begin(), visited.end(), parent_id) != visited.end())
    return std::unexpected(id + ": inheritsFrom loops");

  auto parent_folder = relative(parent_id);
  if (!parent_folder) return std::unexpected(parent_folder.error());
  auto parent_file = read_json_file(game_root / "versions" / *parent_folder / (parent_id + ".json"));
  if (!parent_file) return std::unexpected(parent_file.error());
  auto merged_parent = read_version_json(std::move(*parent_file), game_root, visited);
  if (!merged_parent) return std::unexpected(merged_parent.error());
  Record merged = std::move(*merged_parent);
  if (!merged.is_object()) return std::unexpected(fmt::format("{}: the version file is not an object", parent_id));

  std::string jar;
  if (const std::string* own = text_member(record, "jar")) {
    jar = *own;
  } else if (const std::string* inherited = text_member(merged, "jar")) {
    jar = *inherited;
  } else if (const std::string* inherited_id = text_member(merged, "id")) {
    jar = *inherited_id;
  } else {
    jar = parent_id;
  }

  Record libraries = Record::array();
  std::set<std::string> keys;
  if (const Record* own = member(record, "libraries"); own && own->is_array()) {
    for (const auto& library : *own) {
      keys.insert(library_key(library));
      libraries.push_back(library);
    }
  }
  if (const Record* inherited = member(merged, "libraries"); inherited && inherited->is_array()) {
    for (const auto& library : *inherited)
      if (!keys.contains(library_key(library))) libraries.push_back(library);
  }

  for (const char* kind : {"game", "jvm"}) {
    Record list = Record::array();
    for (const Record* from : {path_member(merged, {"arguments", kind}), path_member(record, {"arguments", kind})}) {
      if (from && from->is_array())
        for (const auto& item : *from) list.push_back(item);
    }
    if (list.empty()) continue;
    if (!merged.contains("arguments") || !merged["arguments"].is_object()) merged["arguments"] = Record::object();
    merged["arguments"][kind] = std::move(list);
  }

  if (record.is_object()) {
    for (auto it = record.begin(); it != record.end(); ++it) {
      if (it.key() == "libraries" || it.key() == "arguments" || it.key() == "inheritsFrom") continue;
      merged[it.key()] = it.value();
    }
  }
  merged["libraries"] = std::move(libraries);
  merged["jar"] = jar;
  return merged;
}

std::expected<Record, std::string> merged_version(Record record, const fs::path& game_root) {
  std::vector<std::string> visited;
  return read_version_json(std::move(record), game_root, visited);
}

std::string library_key(const Record& library) {
  const std::string* name = text_member(library, "name");
  if (!name) return ":";
  auto parts = text::split(*name, ':');
  if (parts.size() == 1) return std::string(parts[0]) + ":";
  if (parts.size() <= 3) return fmt::format("{}:{}", parts[0], parts[1]);
  return fmt::format("{}:{}:{}", parts[0], parts[1], parts[3]);
}

bool rules_allow(const Record& rules, std::string_view os, std::span<const std::string> features) {
  if (!rules.is_array()) return true;
  bool allowed = false;
  for (const auto& rule : rules) {
    if (const Record* rule_os = member(rule, "os"); rule_os && rule_os->is_object()) {
      if (const std::string* name = text_member(*rule_os, "name"); name && *name != os) continue;
      if (const std::string* arch = text_member(*rule_os, "arch"); arch && *arch != "x86_64" && *arch != "amd64")
        continue;
    }
    if (const Record* wanted = member(rule, "features"); wanted && wanted->is_object()) {
      bool applies = true;
      for (auto it = wanted->begin(); it != wanted->end(); ++it) {
        const bool active = std::find(features.begin(), features.end(), it.key()) != features.end();
        if (!it.value().is_boolean() || it.value().get<bool>() != active) {
          applies = false;
          break;
        }
      }
      if (!applies) continue;
    }
    const std::string* action = text_member(rule, "action");
    allowed = action && *action == "allow";
  }
  return allowed;
}

std::expected<std::vector<fs::path>, std::string> class_path(const Record& record, const fs::path& game_root,
                                                             std::string_view os) {
  const std::string* id = text_member(record, "id");
  if (!id) return std::unexpected("The version file has no id");
  const std::string* jar_text = text_member(record, "jar");
  const std::string jar = jar_text ? *jar_text : *id;

  std::vector<fs::path> entries;
  std::set<fs::path> seen;
  if (const Record* libraries = member(record, "libraries"); libraries && libraries->is_array()) {
    for (const auto& library : *libraries) {
      const Record* rules = member(library, "rules");
      if (rules && !rules_allow(*rules, os, {})) continue;
      const Record* path = path_member(library, {"downloads", "artifact", "path"});
      if (!path || !path->is_string()) continue;
      auto checked = relative(path->get<std::string>());
      if (!checked) return std::unexpected(checked.error());
      fs::path entry = game_root / "libraries" / *checked;
      if (seen.insert(entry).second) entries.push_back(std::move(entry));
    }
  }
  auto jar_folder = relative(jar);
  if (!jar_folder) return std::unexpected(jar_folder.error());
  entries.push_back(game_root / "versions" / *jar_folder / (jar + ".jar"));
  return entries;
}

std::expected<void, std::string> extract_natives(const Record& record, const fs::path& game_root, std::string_view os,
                                                 const fs::path& natives_folder, const NativeLimits& limits) {
  // The folder holds this launch's natives only: what an earlier launch (another library
  // list, or a copy cut short by a crash) left is removed first.
  std::error_code ec;
  fs::remove_all(natives_folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", natives_folder.string(), ec.message()));
  fs::create_directories(natives_folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", natives_folder.string(), ec.message()));

  std::uint64_t entries = 0, bytes = 0;
  const Record* libraries = member(record, "libraries");
  if (!libraries || !libraries->is_array()) return {};
  for (const auto& library : *libraries) {
    const Record* rules = member(library, "rules");
    if (rules && !rules_allow(*rules, os, {})) continue;
    const Record* natives = member(library, "natives");
    const std::string* classifier_template = natives ? text_member(*natives, os) : nullptr;
    if (!classifier_template) continue;
    std::string classifier = *classifier_template;
    for (std::size_t at = classifier.find("${arch}"); at != std::string::npos; at = classifier.find("${arch}", at + 2))
      classifier.replace(at, 7, "64");
    const Record* classifiers = path_member(library, {"downloads", "classifiers"});
    const Record* entry = classifiers ? member(*classifiers, classifier) : nullptr;
    const std::string* path = entry ? text_member(*entry, "path") : nullptr;
    if (!path) continue;
    auto checked = relative(*path);
    if (!checked) return std::unexpected(checked.error());

    std::vector<std::string> exclusions;
    if (const Record* exclude = path_member(library, {"extract", "exclude"}); exclude && exclude->is_array()) {
      for (const auto& item : *exclude)
        if (item.is_string()) exclusions.push_back(item.get<std::string>());
    }
    auto unpacked =
        unpack_native_archive(game_root / "libraries" / *checked, natives_folder, exclusions, limits, entries, bytes);
    if (!unpacked) return unpacked;
  }
  return {};
}

std::string asset_index_id(const Record& record) {
  const Record* id = path_member(record, {"assetIndex", "id"});
  return id && id->is_string() ? id->get<std::string>() : "legacy";
}

std::expected<fs::path, std::string> prepare_assets(const Record& record, const fs::path& game_root,
                                                    const fs::path& game_folder) {
  const std::string index_id = asset_index_id(record);
  const fs::path assets = game_root / "assets";
  auto index_name = relative(index_id);
  if (!index_name) return std::unexpected(index_name.error());
  const fs::path index_path = assets / "indexes" / (index_id + ".json");
  auto bytes = files::read(index_path, record_limit);
  if (!bytes) return assets;
  auto index = mojang::parse_ordered_json(*bytes);
  if (!index) return std::unexpected(fmt::format("{}: {}", index_path.string(), index.error()));

  fs::path target;
  const Record* resources = member(*index, "map_to_resources");
  const Record* virtual_flag = member(*index, "virtual");
  if (resources && resources->is_boolean() && resources->get<bool>()) {
    target = game_folder / "resources";
  } else if (virtual_flag && virtual_flag->is_boolean() && virtual_flag->get<bool>()) {
    target = assets / "virtual" / *index_name;
  } else {
    return assets;
  }

  const Record* objects = member(*index, "objects");
  if (!objects || !objects->is_object()) return target;
  for (auto it = objects->begin(); it != objects->end(); ++it) {
    const std::string* hash = text_member(it.value(), "hash");
    if (!hash || hash->size() != 40 || !text::all_hex(*hash, text::HexCase::any)) continue;
    auto key = relative(it.key());
    if (!key) return std::unexpected(key.error());
    const fs::path destination = target / *key;
    std::error_code ec;
    if (fs::is_regular_file(destination, ec)) continue;
    const fs::path source = assets / "objects" / hash->substr(0, 2) / *hash;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", source.string(), ec.message()));
    auto content = files::read_raw(source, std::uint64_t{1} << 30);
    if (!content) return std::unexpected(fmt::format("{}: {}", source.string(), content.error().reason));
    if (auto written = write_replacing(destination, *content); !written)
      return std::unexpected(fmt::format("{}: {}", source.string(), written.error()));
  }
  return target;
}

}  // namespace corvane::java_launch
