#include "catalogue/catalogue.hpp"

#include <sys/random.h>

#include <fmt/format.h>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "backend/data_location.hpp"
#include "backend/endpoints.hpp"
#include "catalogue/installed.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "downloads/http_client.hpp"
#include "i18n/i18n.hpp"
#include "mirror_catalog/lookups.hpp"
#include "mod_package/install_lock.hpp"

namespace corvane::catalogue {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t body_limit = 16ull << 20;
// A local index is the maker's own test file; the cap only keeps a wrong path from
// exhausting memory.
constexpr std::uint64_t local_limit = 256ull << 20;
constexpr auto fresh_for = std::chrono::seconds(600);
constexpr std::uint32_t newest_schema = 1;

fs::path main_copy(const fs::path& home) { return home / "mod-browser" / "corvane-index.json"; }
fs::path mirror_copy(const fs::path& home) { return home / "mod-browser" / "corvane-index.mirror.json"; }

// Six random letters and digits for a temporary name.
std::string random_suffix() {
  static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char raw[6] = {};
  if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
    const auto now = static_cast<unsigned long long>(clock().now().time_since_epoch().count());
    for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<unsigned char>(now >> (8 * i));
  }
  std::string out;
  for (unsigned char c : raw) out += alphabet[c % alphabet.size()];
  return out;
}

struct Cache {
  std::mutex mutex;
  std::optional<Clock::Instant> fetched_at;
  SharedIndex index;
  bool from_mirror = false;
  std::string sha256;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

// Bytes of one load, with where they came from.
struct Loaded {
  std::string bytes;
  bool from_mirror = false;
};

std::string refusal(const Failed& failed) {
  if (failed.record_damaged) {
    const fs::path committed = data_location::launcher_home() / "mirror-catalog" / "committed";
    return i18n::format(
        "The launcher's record of Corvane's mirror catalog is damaged, so nothing from the mod registry is installed "
        "or turned on. Restore {path} from a backup to fix this; it also clears once GitHub shows Corvane again.",
        {{"path", committed.string()}});
  }
  return i18n::format(
      "Corvane's mirror catalog that this launcher took last can't be read now ({why}), so nothing from the mod "
      "registry is installed or turned on. It clears once the launcher reads the catalog again from Corvane's "
      "download mirror, or once GitHub shows Corvane again.",
      {{"why", failed.text}});
}

std::string pinned_unavailable(std::string_view why) {
  return i18n::format(
      "The mod registry's index that Corvane's mirror catalog names isn't available ({why}), so nothing from the "
      "registry is installed or turned on until it is. Try again in a few minutes.",
      {{"why", std::string(why)}});
}

bool mirror_gate_open() {
  return endpoints::release_mirror_override().has_value() &&
         mirror_catalog::probe_gate(clock().now(), false) == mirror_catalog::GateAnswer::open;
}

std::expected<Loaded, std::string> fetch(const std::string& location) {
  if (!is_remote(location)) {
    auto bytes = files::read_raw(location, local_limit);
    if (!bytes) return std::unexpected(fmt::format("{}: {}", location, bytes.error().reason));
    return Loaded{std::move(*bytes), false};
  }
  downloads::HttpRequest request;
  request.url = location;
  request.body_limit = body_limit;
  request.deadline = std::chrono::seconds(60);
  auto answer = downloads::http_send(request);
  if (!answer) return std::unexpected(fmt::format("The mod registry can't be reached: {}", answer.error().text));
  if (answer->status == 404) {
    auto copy = mirror_catalog::find_in_current(location);
    if (!copy) return std::unexpected(copy.error());
    if (!*copy) return std::unexpected(std::string("The mod registry answered 404."));
    return Loaded{std::move(**copy), true};
  }
  if (answer->status < 200 || answer->status >= 300) {
    return std::unexpected(fmt::format("The mod registry answered {}.", answer->status));
  }
  // Nothing past 16 MiB is read.
  if (answer->body.size() > body_limit) answer->body.resize(body_limit);
  return Loaded{std::move(answer->body), false};
}

// Best effort: a copy that cannot be written leaves the load successful.
void save(const fs::path& home, const Loaded& loaded) {
  const fs::path target = loaded.from_mirror ? mirror_copy(home) : main_copy(home);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return;
  files::WriteOptions options;
  options.temp_name = ".tmp" + random_suffix();
  if (!files::write_atomic(target, loaded.bytes, options)) return;
  if (!loaded.from_mirror) fs::remove(mirror_copy(home), ec);
}

std::optional<Loaded> fallback(const fs::path& home, const std::string& location) {
  std::optional<std::string> pinned;
  if (endpoints::release_mirror_override()) {
    auto catalogue = mirror_catalog::load_catalog();
    if (catalogue && *catalogue) {
      if (auto listed = mirror_catalog::find_listed_url(**catalogue, location)) pinned = listed->sha256;
    }
  }
  auto main = read_cached_file(main_copy(home));
  auto mirror = read_cached_file(mirror_copy(home));
  auto use_main = [&]() -> std::optional<Loaded> {
    if (!main) return std::nullopt;
    return Loaded{std::move(main->bytes), false};
  };
  if (!mirror) return use_main();
  std::error_code ec;
  const bool newer = !main || (main->modified && mirror->modified && *mirror->modified > *main->modified);
  const bool qualifies = pinned && *pinned == digest::sha256_hex(mirror->bytes) && newer;
  if (!qualifies) {
    fs::remove(mirror_copy(home), ec);
    return use_main();
  }
  switch (mirror_catalog::probe_gate(clock().now(), false)) {
    case mirror_catalog::GateAnswer::open: return Loaded{std::move(mirror->bytes), true};
    case mirror_catalog::GateAnswer::closed: fs::remove(mirror_copy(home), ec); return use_main();
    case mirror_catalog::GateAnswer::unknown: return use_main();
  }
  return use_main();
}

SharedIndex store(SharedIndex index, bool from_mirror, std::string sha256) {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.fetched_at = clock().now();
  c.index = index;
  c.from_mirror = from_mirror;
  c.sha256 = std::move(sha256);
  return index;
}

}  // namespace

std::string index_url() {
  const char* value = std::getenv(endpoints::mod_index.variable.data());
  if (value != nullptr && *value != '\0' && text::valid_utf8(value)) return value;
  return std::string(endpoints::mod_index.default_url);
}

bool is_remote(std::string_view location) { return location.starts_with("https://"); }

IndexSource mirror_index_digest(const std::expected<mirror_catalog::SharedCatalog, std::string>& catalogue) {
  if (!catalogue) return Failed{catalogue.error(), false};
  if (!*catalogue) return Main{};
  if (auto listed = mirror_catalog::find_listed_url(**catalogue, index_url())) return Mirror{listed->sha256};
  return Main{};
}

std::expected<SharedIndex, std::string> parse_index_text(std::string_view text) {
  // The head first: a document of a newer schema is refused without reading its projects.
  auto schema = index::read_head(text);
  if (!schema) return std::unexpected(fmt::format("not a mod index: {}", schema.error()));
  if (*schema > newest_schema) {
    return std::unexpected(
        fmt::format("the mod index is schema {}; this build reads {}: update Corvane", *schema, newest_schema));
  }
  auto parsed = index::read_index(text);
  if (!parsed) return std::unexpected(fmt::format("mod index: {}", parsed.error()));
  return std::make_shared<const index::Index>(std::move(*parsed));
}

std::optional<CachedFile> read_cached_file(const fs::path& path) {
  auto bytes = files::read_raw(path, local_limit);
  if (!bytes) return std::nullopt;
  CachedFile out{std::move(*bytes), std::nullopt};
  std::error_code ec;
  const auto modified = fs::last_write_time(path, ec);
  if (!ec) out.modified = modified;
  return out;
}

std::optional<LocalIndex> local_index_with_digest(const fs::path& home, const std::string& sha256) {
  for (const bool is_mirror : {true, false}) {
    auto file = read_cached_file(is_mirror ? mirror_copy(home) : main_copy(home));
    if (!file || digest::sha256_hex(file->bytes) != sha256) continue;
    auto parsed = parse_index_text(file->bytes);
    if (!parsed) continue;
    return LocalIndex{std::move(*parsed), is_mirror, sha256};
  }
  return std::nullopt;
}

std::expected<SharedIndex, std::string> load_index(const IndexSource& source) {
  const fs::path home = data_location::game_home();
  if (const auto* failed = std::get_if<Failed>(&source)) return std::unexpected(refusal(*failed));
  const auto* mirror = std::get_if<Mirror>(&source);

  // The cached index, while it is fresh and fits the pinned digest.
  std::optional<Clock::Instant> fetched_at;
  SharedIndex cached;
  bool cached_from_mirror = false;
  std::string cached_sha256;
  {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    fetched_at = c.fetched_at;
    cached = c.index;
    cached_from_mirror = c.from_mirror;
    cached_sha256 = c.sha256;
  }
  if (cached && fetched_at && (!mirror || mirror->sha256 == cached_sha256) && clock().now() - *fetched_at < fresh_for) {
    if (!cached_from_mirror || mirror_gate_open()) return cached;
  }

  const std::string location = index_url();
  std::string error;
  auto loaded = fetch(location);
  if (loaded) {
    if (!text::valid_utf8(loaded->bytes)) {
      error = "stream did not contain valid UTF-8";
    } else if (auto parsed = parse_index_text(loaded->bytes); !parsed) {
      error = parsed.error();
    } else {
      std::string sha256 = digest::sha256_hex(loaded->bytes);
      if (mirror && mirror->sha256 != sha256) {
        // Another index than the one the mirror catalogue names: only a kept copy with the
        // pinned digest will do.
        auto local = local_index_with_digest(home, mirror->sha256);
        if (!local) {
          return std::unexpected(pinned_unavailable(i18n::translate("another index was read")));
        }
        return store(local->index, local->is_mirror_copy, local->sha256);
      }
      save(home, *loaded);
      return store(std::move(*parsed), loaded->from_mirror, std::move(sha256));
    }
  } else {
    error = loaded.error();
  }

  if (mirror) {
    auto local = local_index_with_digest(home, mirror->sha256);
    if (!local) return std::unexpected(pinned_unavailable(error));
    return store(local->index, local->is_mirror_copy, local->sha256);
  }
  auto kept = fallback(home, location);
  if (!kept) return std::unexpected(error);
  auto parsed = parse_index_text(kept->bytes);
  if (!parsed) return std::unexpected(error);  // the fetch's failure, not the copy's
  return store(std::move(*parsed), kept->from_mirror, digest::sha256_hex(kept->bytes));
}

std::expected<SharedIndex, std::string> load_current_index() {
  return load_index(mirror_index_digest(mirror_catalog::load_catalog()));
}

std::optional<std::string> catalogue_id_from_path(std::string_view relative) {
  constexpr std::string_view native = "corvane-native-mods";
  constexpr std::string_view content = "corvane-mods";
  constexpr std::string_view suffix = ".cmod";
  if (relative.starts_with(native)) {
    if (relative.size() < 25 || relative[native.size()] != '/' || !relative.ends_with(suffix)) return std::nullopt;
    return std::string(relative.substr(native.size() + 1, relative.size() - native.size() - 1 - suffix.size()));
  }
  if (relative.size() >= 13 && relative.starts_with(content) && relative[content.size()] == '/') {
    std::string_view rest = relative.substr(content.size() + 1);
    if (rest.size() >= suffix.size() && rest.ends_with(suffix)) rest.remove_suffix(suffix.size());
    return std::string(rest);
  }
  return std::nullopt;
}

std::expected<std::vector<CatalogueMod>, std::string> installed_catalogue_mods(const index::Index& index,
                                                                               const fs::path& game_folder) {
  auto guard = install_lock::lock(game_folder);
  if (!guard) {
    return std::unexpected(fmt::format("Cannot lock mod browser in {}: {}", game_folder.string(), guard.error()));
  }
  std::vector<CatalogueMod> out;
  for (const auto& entry : installed::read_installed_list(game_folder)) {
    if (entry.source != installed::SourceId::corvane) continue;
    auto id = catalogue_id_from_path(entry.file);
    if (!id) continue;
    CatalogueMod mod{std::move(*id), entry.title, {}, std::nullopt};
    constexpr std::string_view prefix = "SHA-256:";
    if (std::string_view(entry.checksum).starts_with(prefix)) mod.sha256 = entry.checksum.substr(prefix.size());
    // A takedown names the project, and one file by digest (in any letter case) or all of them.
    for (const auto& revoked : index.revoked) {
      if (revoked.id != entry.project) continue;
      if (revoked.sha256 && text::ascii_lower(*revoked.sha256) != text::ascii_lower(mod.sha256)) continue;
      mod.taken_down = revoked.reason;
      break;
    }
    out.push_back(std::move(mod));
  }
  return out;
}

void refresh_catalogue_in_background(fs::path game_folder) {
  // What the load keeps on disk is the point; the list is only read, under the lock.
  auto index = load_current_index();
  if (!index) return;
  (void)installed_catalogue_mods(**index, game_folder);
}

void forget_cached_index() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.fetched_at.reset();
  c.index.reset();
  c.from_mirror = false;
  c.sha256.clear();
}

installed::Entry data_pack_page(installed::Entry entry) {
  if (entry.source == installed::SourceId::modrinth)
    entry.page = fmt::format("{}/datapack/{}", endpoints::url(endpoints::modrinth_site), entry.project);
  return entry;
}

}  // namespace corvane::catalogue
