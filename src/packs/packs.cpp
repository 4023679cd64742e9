#include "packs/packs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <toml++/toml.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "backend/data_location.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "packs/archive.hpp"
#include "packs/game_shader_api.hpp"
#include "packs/shader_api.hpp"
#include "run_leases/run_leases.hpp"
#include "storage/storage.hpp"

namespace corvane::packs {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool is_png(std::string_view bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n"); }

// The lines of an option file: cut at line feeds, a carriage return before one dropped, no
// empty piece after the last line feed.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    auto line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool is_key_line(std::string_view line, std::string_view key) {
  return line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':';
}

std::optional<std::vector<std::string>> string_array(std::string_view value) {
  auto parsed = parse_outside_json<Json>(value);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& element : *parsed) {
    if (!element.is_string()) return std::nullopt;
    out.push_back(element.get<std::string>());
  }
  return out;
}

std::string compact(const std::vector<std::string>& names) { return Json(names).dump(); }

// At most 4 MiB of UTF-8, the empty text on any failure.
std::string read_small_text(const fs::path& path) {
  auto bytes = files::read_raw(path, read_limit);
  if (!bytes || !text::valid_utf8(*bytes)) return {};
  return std::move(*bytes);
}

// A name read from an option file names an entry of a pack folder only when it is one
// plain component; anything else (a path, "..") is no entry at all.
std::optional<fs::path> entry_in(const fs::path& folder, std::string_view name) {
  auto component = files::safe_component(name);
  if (!component) return std::nullopt;
  return folder / *component;
}

std::string shader_pick(const fs::path& game_folder) {
  return option_value(read_small_text(game_folder / "corvane-graphics.txt"), "pickedShaderPack").value_or("");
}

// The plain text of a text component, walked with a stack of its own.
std::string plain_text(const Json& value) {
  std::string out;
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json* node = pending.back();
    pending.pop_back();
    if (node->is_string()) {
      out += node->get_ref<const std::string&>();
    } else if (node->is_array()) {
      for (auto it = node->rbegin(); it != node->rend(); ++it) pending.push_back(&*it);
    } else if (node->is_object()) {
      if (auto extra = node->find("extra"); extra != node->end()) pending.push_back(&*extra);
      if (auto text = node->find("text"); text != node->end())
        pending.push_back(&*text);
      else if (auto translate = node->find("translate"); translate != node->end())
        pending.push_back(&*translate);
    }
  }
  return out;
}

// Holds the game folder's run lease exclusively while its option files change, so that a
// running game never has them rewritten under it and none starts meanwhile.
std::expected<run_leases::FileLock, std::string> lease_game_folder(const fs::path& folder) {
  if (!is_folder(folder)) return run_leases::FileLock();
  auto fd = platform::open_folder(folder, false);
  if (!fd) return std::unexpected(fmt::format("{}: {}", folder.string(), std::strerror(fd.error())));
  auto root = run_leases::open_root(data_location::launcher_home());
  if (!root) return std::unexpected(run_leases::to_string(root.error()));
  auto lease = run_leases::lock_lease(*root, fd->get(), true);
  if (!lease) {
    if (lease.error().kind == run_leases::LeaseError::Kind::busy)
      return std::unexpected(
          fmt::format("The game is running from {}: close it before changing its packs.", folder.string()));
    return std::unexpected(run_leases::to_string(lease.error()));
  }
  return std::move(*lease);
}

// Copies `source` into a new file `target` created with O_EXCL. On failure the new file is
// removed again; EEXIST is reported so that the caller can try the next name.
std::expected<void, int> copy_new(const fs::path& source, const fs::path& target) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return std::unexpected(errno);
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return std::unexpected(err);
  }
  char buffer[65536];
  int err = 0;
  for (;;) {
    auto got = ::read(in, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      auto put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += put;
    }
    if (err) break;
  }
  if (!err && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  if (err) {
    ::unlink(target.c_str());
    return std::unexpected(err);
  }
  return {};
}

std::string candidate(const fs::path& file_name, std::uint32_t n) {
  if (n < 2) return file_name.string();
  return fmt::format("{} ({}){}", file_name.stem().string(), n, file_name.extension().string());
}

}  // namespace

std::string_view folder_name(PackKind kind) { return kind == PackKind::resource ? "resourcepacks" : "shaderpacks"; }

fs::path pack_folder(const fs::path& game_folder, PackKind kind) { return game_folder / folder_name(kind); }

std::optional<std::string> read_pack_entry(const fs::path& pack, std::string_view entry) {
  if (is_folder(pack)) {
    auto component = files::safe_component(entry);
    if (!component) return std::nullopt;
    return read_head(pack / *component, read_limit);
  }
  auto archive = Archive::open(pack);
  if (!archive) return std::nullopt;
  auto bytes = archive->read(entry, read_limit);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string pack_description(const Json& value) {
  const std::string flat = plain_text(value);
  std::string out;
  bool skip_next = false;
  for (std::size_t i = 0; i < flat.size();) {
    const auto step = text::decode_utf8(std::string_view(flat).substr(i));
    const std::size_t length = step.length == 0 ? 1 : step.length;
    const std::string_view piece(flat.data() + i, length);
    i += length;
    if (skip_next) {
      skip_next = false;
      continue;
    }
    if (step.valid && step.code_point == U'\u00a7') {
      skip_next = true;
      continue;
    }
    if (piece == "\n")
      out += ' ';
    else
      out += piece;
  }
  return std::string(text::trim_white_space(out));
}

std::optional<std::string> shader_pack_reference(const fs::path& path) {
  if (!shader_api::has_manifest(path)) return std::nullopt;
  std::expected<shader_api::ShaderManifest, std::string> manifest = std::unexpected(std::string());
  if (is_folder(path)) {
    manifest = shader_api::read_folder_manifest(path);
  } else {
    auto archive = Archive::open(path);
    if (!archive) return std::nullopt;
    manifest = shader_api::read_archive_manifest(*archive);
  }
  if (!manifest) return std::nullopt;
  return "corvane:" + manifest->id;
}

std::optional<std::string> option_value(std::string_view text, std::string_view key) {
  for (auto line : lines_of(text))
    if (is_key_line(line, key)) return std::string(line.substr(key.size() + 1));
  return std::nullopt;
}

std::vector<std::string> resource_pack_choices(std::string_view text) {
  auto value = option_value(text, "resourcePacks");
  if (!value) return {};
  return string_array(*value).value_or(std::vector<std::string>{});
}

std::vector<std::string> chosen_packs(const fs::path& game_folder, PackKind kind) {
  if (kind == PackKind::resource) {
    std::vector<std::string> out;
    for (auto& name : resource_pack_choices(read_small_text(game_folder / "options.txt")))
      if (name.starts_with("file/")) out.push_back(name.substr(5));
    return out;
  }
  const std::string pick = shader_pick(game_folder);
  if (pick.empty()) return {};
  const fs::path folder = pack_folder(game_folder, PackKind::shader);
  auto entry = entry_in(folder, pick);
  if (entry) {
    if (auto reference = shader_pack_reference(*entry)) return {*reference};
    if (exists_no_follow(*entry)) return {pick};
  }
  if (pick.ends_with(".cshader")) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    for (const auto& path : entries) {
      auto reference = shader_pack_reference(path);
      if (!reference) continue;
      const std::string_view id = std::string_view(*reference).substr(8);
      if (pick.size() >= id.size() + 10 && pick.starts_with(id) && pick[id.size()] == '-') return {*reference};
    }
  }
  return {pick};
}

std::optional<InstancePack> read_pack(const fs::path& path, PackKind kind, const std::vector<std::string>& chosen,
                                      bool want_icon) {
  auto name = utf8_name(path);
  if (!name || name->starts_with('.')) return std::nullopt;
  InstancePack pack;
  pack.file_name = *name;
  pack.path = path;
  pack.title = *name;
  pack.kind = kind;
  auto chose = [&](std::string_view n) { return std::find(chosen.begin(), chosen.end(), n) != chosen.end(); };
  if (kind == PackKind::resource) {
    auto meta = read_pack_entry(path, "pack.mcmeta");
    if (!meta) return std::nullopt;
    auto parsed = parse_outside_json<Json>(*meta);
    if (!parsed) return std::nullopt;
    const Json* description = nullptr;
    if (parsed->is_object())
      if (auto p = parsed->find("pack"); p != parsed->end() && p->is_object())
        if (auto d = p->find("description"); d != p->end()) description = &*d;
    pack.description = description ? pack_description(*description) : std::string();
    if (want_icon)
      if (auto png = read_pack_entry(path, "pack.png"); png && is_png(*png)) pack.icon = std::move(*png);
    pack.in_use = chose(pack.file_name);
    return pack;
  }
  std::error_code ec;
  const bool folder = is_folder(path);
  const bool corvane = folder ? fs::is_regular_file(path / shader_api::manifest_name, ec)
                              : text::ascii_lower(path.extension().string()) == ".cshader";
  if (corvane) {
    pack.description = "Corvane shader pack";
    if (auto manifest = read_pack_entry(path, shader_api::manifest_name)) {
      if (auto parsed = toml::parse(*manifest)) {
        if (auto title = parsed.table()["name"].value<std::string>()) pack.title = *title;
        if (auto api = parsed.table()["api"].value<std::string>()) {
          if (auto served = game_shader_api::current_shader_api();
              served && std::find(served->begin(), served->end(), *api) == served->end())
            pack.api_note = game_shader_api::api_mismatch_text(*api, *served);
        }
      }
    }
  } else if ((!folder && text::ascii_lower(path.extension().string()) == ".zip") ||
             (folder && is_folder(path / "shaders"))) {
    pack.description = "shaders/ format";
  } else {
    return std::nullopt;
  }
  pack.in_use = chose(pack.file_name);
  if (!pack.in_use)
    if (auto reference = shader_pack_reference(path)) pack.in_use = chose(*reference);
  return pack;
}

std::vector<InstancePack> list_packs(const fs::path& game_folder, PackKind kind) {
  const auto chosen = chosen_packs(game_folder, kind);
  std::vector<InstancePack> packs;
  std::error_code ec;
  for (fs::directory_iterator it(pack_folder(game_folder, kind), ec), end; !ec && it != end; it.increment(ec))
    if (auto pack = read_pack(it->path(), kind, chosen, true)) packs.push_back(std::move(*pack));
  std::sort(packs.begin(), packs.end(),
            [](const InstancePack& a, const InstancePack& b) { return a.file_name < b.file_name; });
  if (kind == PackKind::shader) {
    std::set<std::string> seen;
    std::erase_if(packs, [&](const InstancePack& pack) {
      return !seen.insert(shader_pack_reference(pack.path).value_or(pack.file_name)).second;
    });
  }
  std::vector<std::pair<std::string, InstancePack>> keyed;
  for (auto& pack : packs) keyed.emplace_back(unicode_lower(pack.title), std::move(pack));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  packs.clear();
  for (auto& [key, pack] : keyed) packs.push_back(std::move(pack));
  return packs;
}

std::expected<InstancePack, std::string> find_pack(const fs::path& game_folder, PackKind kind, std::string_view query) {
  auto packs = list_packs(game_folder, kind);
  for (auto& pack : packs)
    if (pack.file_name == query) return std::move(pack);
  const std::string lower = text::ascii_lower(query);
  for (auto& pack : packs)
    if (text::ascii_lower(pack.title) == lower) return std::move(pack);
  return std::unexpected(fmt::format("No pack {} in {}", query, pack_folder(game_folder, kind).string()));
}

std::expected<PackKind, std::string> pack_file_kind(const fs::path& file) {
  const std::string name = text::lossy_utf8(file.filename().native());
  const std::string extension = text::ascii_lower(file.extension().string());
  if (extension != ".zip" && extension != ".cshader")
    return std::unexpected(fmt::format("{} is not a pack: packs are .zip or .cshader files.", name));
  auto archive = Archive::open(file);
  if (!archive) return std::unexpected(fmt::format("{}: {}", file.string(), archive.error()));
  if (extension == ".cshader") return PackKind::shader;
  if (archive->has("pack.mcmeta")) return PackKind::resource;
  if (auto names = archive->names())
    for (const auto& entry : *names)
      if (entry.starts_with("shaders/")) return PackKind::shader;
  return std::unexpected(
      fmt::format("{} has neither a pack.mcmeta (a resource pack) nor a shaders folder (a shader pack).", name));
}

std::expected<InstancePack, std::string> add_to_instance(const fs::path& game_folder, const fs::path& file) {
  auto kind = pack_file_kind(file);
  if (!kind) return std::unexpected(kind.error());
  const fs::path folder = pack_folder(game_folder, *kind);
  const fs::path file_name = file.filename();
  // The pack is checked where it lies, under the name its copy would get (a hidden name is
  // no pack), before anything is written.
  if (!read_pack(file, *kind, {}, false) || file_name.native().starts_with('.'))
    return std::unexpected(fmt::format("{} is not a pack the game reads", (folder / file_name).string()));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  for (std::uint32_t n = 1;; ++n) {
    const fs::path target = folder / candidate(file_name, n);
    auto copied = copy_new(file, target);
    if (!copied && copied.error() == EEXIST) continue;
    if (!copied)
      return std::unexpected(fmt::format("Could not copy {}: {}", file.string(), std::strerror(copied.error())));
    (void)files::sync_folder(folder);
    auto pack = read_pack(target, *kind, {}, false);
    if (!pack) {
      ::unlink(target.c_str());
      return std::unexpected(fmt::format("{} is not a pack the game reads", target.string()));
    }
    return std::move(*pack);
  }
}

std::expected<void, std::string> remove_pack(const fs::path& game_folder, const InstancePack& pack) {
  if (pack.in_use)
    if (auto off = set_pack_options(game_folder, pack, false); !off) return off;
  return storage::trash_item(pack.path, pack.file_name);
}

std::expected<void, std::string> write_option(const fs::path& file, std::string_view key, std::string_view value) {
  std::string text;
  auto bytes = files::read_raw(file, read_limit);
  if (bytes) {
    if (!text::valid_utf8(*bytes))
      return std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", file.string()));
    text = std::move(*bytes);
  } else if (bytes.error().kind == files::ReadError::Kind::too_large) {
    return std::unexpected(fmt::format("{}: file too large", file.string()));
  } else if (!bytes.error().missing()) {
    return std::unexpected(fmt::format("{}: {}", file.string(), bytes.error().reason));
  }
  std::string out;
  bool replaced = false;
  for (auto line : lines_of(text)) {
    if (!replaced && is_key_line(line, key)) {
      out += fmt::format("{}:{}\n", key, value);
      replaced = true;
    } else {
      out += line;
      out += '\n';
    }
  }
  if (!replaced) out += fmt::format("{}:{}\n", key, value);
  const fs::path parent = file.parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", parent.string(), ec.message()));
  auto lease = lease_game_folder(parent);
  if (!lease) return std::unexpected(lease.error());
  if (auto written = files::write_atomic(file, out); !written)
    return std::unexpected(fmt::format("{}: {}", file.string(), written.error()));
  return {};
}

std::expected<void, std::string> carry_shader_options(const fs::path& game_folder, const fs::path& pack_path,
                                                      std::string_view value) {
  if (!value.starts_with("corvane:")) return {};
  const std::string id(value.substr(8));
  const fs::path shaders = pack_folder(game_folder, PackKind::shader);
  auto target_name = files::safe_component(id + ".txt");
  if (!target_name) return {};
  const fs::path options = shaders / ".corvane-options";
  const fs::path target = options / *target_name;
  if (exists_no_follow(target)) return {};
  std::vector<fs::path> candidates;
  const std::string pick = shader_pick(game_folder);
  if (!pick.empty() && !pick.starts_with("corvane:"))
    if (auto entry = entry_in(shaders, pick)) {
      const bool same = shader_pack_reference(*entry) == std::optional<std::string>(value);
      const bool older = !exists_no_follow(*entry) && pick.starts_with(id + "-") && pick.size() >= id.size() + 1 + 9 &&
                         pick.ends_with(".cshader");
      if (same || older) candidates.push_back(entry->string() + ".txt");
    }
  candidates.push_back(pack_path.string() + ".txt");
  for (const auto& source : candidates) {
    int probe = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) {
      if (errno == ENOENT) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    ::close(probe);
    std::error_code ec;
    fs::create_directories(options, ec);
    if (ec) return std::unexpected(ec.message());
    auto copied = copy_new(source, target);
    if (!copied && copied.error() != EEXIST) return std::unexpected(std::string(std::strerror(copied.error())));
    return {};
  }
  return {};
}

std::expected<void, std::string> set_pack_options(const fs::path& game_folder, const InstancePack& pack, bool on) {
  if (pack.kind == PackKind::resource) {
    const fs::path options = game_folder / "options.txt";
    std::string text;
    if (auto bytes = files::read_raw(options, read_limit); bytes && text::valid_utf8(*bytes)) text = std::move(*bytes);
    const std::string entry = "file/" + pack.file_name;
    auto list = resource_pack_choices(text);
    std::erase(list, entry);
    if (list.empty()) list.push_back("vanilla");
    if (on) {
      list.push_back(entry);
    } else if (auto incompatible = option_value(text, "incompatibleResourcePacks")) {
      if (auto names = string_array(*incompatible);
          names && std::find(names->begin(), names->end(), entry) != names->end()) {
        std::erase(*names, entry);
        if (auto written = write_option(options, "incompatibleResourcePacks", compact(*names)); !written)
          return written;
      }
    }
    return write_option(options, "resourcePacks", compact(list));
  }
  const std::string pick = shader_pick(game_folder);
  const fs::path shaders = pack_folder(game_folder, PackKind::shader);
  if (!pick.empty() && !pick.starts_with("corvane:")) {
    auto resolved = chosen_packs(game_folder, PackKind::shader);
    if (auto entry = entry_in(shaders, pick); entry && !resolved.empty())
      if (auto carried = carry_shader_options(game_folder, *entry, resolved.front()); !carried) return carried;
  }
  const std::string value = shader_pack_reference(pack.path).value_or(pack.file_name);
  if (auto carried = carry_shader_options(game_folder, pack.path, value); !carried) return carried;
  return write_option(game_folder / "corvane-graphics.txt", "pickedShaderPack", on ? value : "");
}

}  // namespace corvane::packs
