#pragma once

// The Corvane mod registry's catalogue index on the launcher's side: where it is read from,
// a verified copy kept in the game home's `mod-browser` folder, the copy used when the
// registry cannot be reached, the digest that Corvane's mirror catalogue pins for it, and one
// parsed index shared process-wide for ten minutes. (The registry's own module is called
// `corvane`; a namespace corvane::corvane would hide the outer one, hence `catalogue`.)

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalogue/installed.hpp"
#include "mirror_catalog/state.hpp"
#include "mod_package/index.hpp"

namespace corvane::catalogue {

using SharedIndex = std::shared_ptr<const index::Index>;

// What the mirror catalogue says about the index.
struct Main {};  // no catalogue in force, or it does not list the index
struct Mirror {
  std::string sha256;  // the digest the catalogue pins for the index
};
struct Failed {
  std::string text;
  bool record_damaged = false;
};
using IndexSource = std::variant<Main, Mirror, Failed>;

// CORVANE_MOD_INDEX when set, valid text and not empty; else the built-in address.
std::string index_url();
// Exactly "https://" in front; every other location (a path, plain http) is read from disk.
bool is_remote(std::string_view location);

IndexSource mirror_index_digest(const std::expected<mirror_catalog::SharedCatalog, std::string>& catalogue);

// The index reader over a whole text; refuses a schema it does not know.
std::expected<SharedIndex, std::string> parse_index_text(std::string_view text);

struct CachedFile {
  std::string bytes;
  std::optional<std::filesystem::file_time_type> modified;
};
std::optional<CachedFile> read_cached_file(const std::filesystem::path& path);

struct LocalIndex {
  SharedIndex index;
  bool is_mirror_copy = false;
  std::string sha256;
};
// The kept copy (mirror copy first) whose bytes have exactly this digest and parse.
std::optional<LocalIndex> local_index_with_digest(const std::filesystem::path& home, const std::string& sha256);

// The index for this source: the cached one while fresh, else fetched (and kept on disk), else
// a kept copy. The error is a finished sentence.
std::expected<SharedIndex, std::string> load_index(const IndexSource& source);
// The same with the mirror catalogue as it stands now.
std::expected<SharedIndex, std::string> load_current_index();

// The registry id of an installed file: corvane-mods/<id>, corvane-mods/<id>.cmod or
// corvane-native-mods/<id>.cmod; none for any other path.
std::optional<std::string> catalogue_id_from_path(std::string_view relative);

// One catalogue mod installed in a game folder, with the takedown reason when the index lists
// its file as taken down.
struct CatalogueMod {
  std::string id;
  std::string title;
  std::string sha256;  // from the entry's "SHA-256:" checksum; empty for any other form
  std::optional<std::string> taken_down;
};
// Under the folder's install lock, the registry mods its `mod-browser.json` lists, in order.
std::expected<std::vector<CatalogueMod>, std::string> installed_catalogue_mods(
    const index::Index& index, const std::filesystem::path& game_folder);

// Body of the thread a Corvane client start leaves behind: refreshes the kept index without
// holding up the game, then lists the instance's catalogue mods (under its install lock).
// Every failure is dropped.
void refresh_catalogue_in_background(std::filesystem::path game_folder);

// Tests: an empty cache, as at process start.
void forget_cached_index();

// A data pack from Modrinth links to Modrinth's data-pack page (site, "/datapack/", project id)
// rather than the page its project type gives; an entry of a source with pages of its own (the
// registry, CurseForge) comes back unchanged.
installed::Entry data_pack_page(installed::Entry entry);

}  // namespace corvane::catalogue
