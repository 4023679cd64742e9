#include "mirror_catalog/mirror_catalog.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "backend/signatures.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/test_hooks.hpp"
#include "corvane/base/text.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::mirror_catalog {

namespace {

using Json = nlohmann::json;

bool digit(char c) { return c >= '0' && c <= '9'; }
bool all_hex_lower(std::string_view s) { return text::all_hex(s, text::HexCase::lower); }

bool is_utc_time(std::string_view s) {
  constexpr std::string_view shape = "NNNN-NN-NNTNN:NN:NNZ";
  if (s.size() != shape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (shape[i] == 'N' ? !digit(s[i]) : s[i] != shape[i]) return false;
  }
  return true;
}

bool is_date(std::string_view s) {
  if (s.size() != 10) return false;
  for (std::size_t i = 0; i < 10; ++i)
    if ((i == 4 || i == 7) ? s[i] != '-' : !digit(s[i])) return false;
  return true;
}

// No control character other than line feed: nothing below 32 but 10, nothing from 127 to 159.
bool is_plain(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if ((b < 32 && b != 10) || b == 127) return false;
    if (b == 0xC2 && i + 1 < s.size()) {
      auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// The text as a debugging view shows it: in double quotes, with escapes.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (b < 32 || b == 127) {
          out += fmt::format("\\u{{{:x}}}", b);
        } else if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(s[i + 1]));
          ++i;
        } else {
          out.push_back(static_cast<char>(b));
        }
    }
  }
  return out + "\"";
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

using Refusal = std::unexpected<std::string>;
Refusal refuse(std::string_view reason) { return Refusal(refused(reason)); }

struct Entry {
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;
};

// `path`, `size` and `sha256` of a file or object entry.
std::expected<Entry, std::string> read_entry(const Json& json) {
  auto path = string_member(json, "path");
  if (!path) return refuse("a path is missing");
  const Json* size = member(json, "size");
  if (!size || !size->is_number_unsigned() || size->get<std::uint64_t>() == 0 ||
      size->get<std::uint64_t>() > file_size_cap)
    return refuse(fmt::format("{} has no size up to the cap", *path));
  auto sha = string_member(json, "sha256");
  if (!sha) return refuse("a sha256 is missing");
  if (sha->size() != 64 || !all_hex_lower(*sha))
    return refuse(fmt::format("{}'s sha256 is not 64 lowercase hex digits", *path));
  return Entry{*path, size->get<std::uint64_t>(), *sha};
}

std::expected<void, std::string> add_listed_path(std::map<std::string, std::string>& table, const Entry& entry) {
  if (!is_listable_path(entry.path) || is_reserved_path(entry.path))
    return refuse(fmt::format("{} is not a path it may list", debug_quoted(entry.path)));
  auto [it, added] = table.emplace(entry.path, entry.sha256);
  if (!added && it->second != entry.sha256)
    return refuse(fmt::format("{} is listed with other bytes than the file already there", entry.path));
  return {};
}

bool acceptable_object_url(std::string_view url) {
  if (url.size() > 512) return false;
  for (char c : url)
    if (c == '?' || c == '#' || c == ' ' || c == '\\' || static_cast<unsigned char>(c) >= 128) return false;
  for (const auto& prefix : {maker::mods_pages_prefix(), maker::mods_releases_prefix(), maker::mixins_archive_prefix(),
                             maker::client_archive_prefix()})
    if (url.size() > prefix.size() && url.starts_with(prefix)) return true;
  return false;
}

}  // namespace

std::string refused(std::string_view reason) { return fmt::format("Corvane's mirror catalog was refused: {}.", reason); }

std::optional<std::string> mirror_key_list() {
  if constexpr (test_hooks::enabled) {
    if (const char* file = std::getenv("CORVANE_TEST_MIRROR_KEY_FILE"); file && *file) {
      auto text = files::read(file, signature_limit);
      if (!text) return std::nullopt;
      return *text;
    }
  }
  static constexpr std::string_view built_in =
#include "mirror_catalog/data/mirror_keys.inc"
      ;
  return std::string(built_in);
}

bool verify_signature(std::string_view catalog, std::string_view signature, const std::optional<std::string>& keys) {
  if (!keys) return false;
  auto parsed = backend::parse_key_lines(*keys);
  if (!parsed) return false;
  std::string message(domain_line);
  message.append(catalog);
  return backend::verify_signature_lines(message, signature, *parsed);
}

std::optional<std::pair<std::string, std::string>> parse_mirror_tag(std::string_view tag) {
  if (!tag.starts_with("nightly-") || tag.size() < 19 || !is_date(tag.substr(8, 10)) || tag[18] != '-')
    return std::nullopt;
  auto rest = tag.substr(19);
  auto mark = rest.find("-mirror.");
  if (mark == std::string_view::npos) return std::nullopt;
  auto commit = rest.substr(0, mark);
  auto number = rest.substr(mark + 8);
  if (commit.size() < 7 || commit.size() > 40 || !all_hex_lower(commit)) return std::nullopt;
  if (number.empty() || number.size() > 9 || !std::all_of(number.begin(), number.end(), digit)) return std::nullopt;
  if (number.size() > 1 && number.front() == '0') return std::nullopt;
  return std::pair{std::string(tag.substr(8, 10)), std::string(commit)};
}

bool is_mirror_tag(std::string_view tag) { return parse_mirror_tag(tag).has_value(); }

bool is_sdk_tag(std::string_view tag) {
  return tag.size() == 44 && tag.starts_with("sdk-") && all_hex_lower(tag.substr(4));
}

bool is_mixins_tool_tag(std::string_view tag) {
  return tag.size() == 37 && tag.starts_with("mixins-tool-") && all_hex_lower(tag.substr(12, 12)) && tag[24] == '-' &&
         all_hex_lower(tag.substr(25));
}

bool is_listable_path(std::string_view path) {
  if (path.empty() || path.size() > 512) return false;
  for (char c : path) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || digit(c) || c == '+' || c == '-' || c == '.' ||
              c == '/' || c == '_';
    if (!ok) return false;
  }
  std::string_view rest = path;
  while (true) {
    auto slash = rest.find('/');
    auto segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest = rest.substr(slash + 1);
  }
}

bool is_reserved_path(std::string_view path) {
  return path == "catalog.json" || path == "releases.json" || path == "launchers.json" || path == "catalog.json.sig" ||
         path.starts_with("launcher@") || path.starts_with("launcher%40");
}

bool is_base_address(std::string_view base) {
  bool scheme_ok = false;
  if (base.starts_with("https://")) {
    scheme_ok = base.size() > 8;
  } else if (base.starts_with("http://")) {
    auto host = base.substr(7);
    for (std::string_view local : {"127.0.0.1:", "localhost:"}) {
      if (!host.starts_with(local)) continue;
      // Only a port may follow: anything else (an "@", a dot) could name another host.
      auto port = host.substr(local.size());
      auto end = std::min(port.find('/'), port.size());
      scheme_ok = end > 0 && std::all_of(port.begin(), port.begin() + static_cast<std::ptrdiff_t>(end), digit);
    }
  }
  if (!scheme_ok || base.size() > 256 || base.ends_with('/')) return false;
  for (char c : base)
    if (c < '!' || c > '~' || c == '"' || c == '#' || c == '?' || c == '\\') return false;
  return true;
}

std::map<std::string, std::string> built_in_digests(const std::vector<release_mirror::BuiltInRelease>& releases) {
  std::map<std::string, std::string> table;
  for (const auto& release : releases) {
    table.emplace(release.github_name + "/SHA256SUMS", digest::sha256_hex(release.checksums));
    table.emplace(release.github_name + "/" + release.signature_file, digest::sha256_hex(release.signature));
    for (const auto& [sha, name] : backend::parse_checksum_lines(release.checksums))
      table.emplace(release.github_name + "/" + name, sha);
  }
  return table;
}

std::expected<MirrorCatalog, std::string> parse_catalog(std::string_view bytes,
                                                        const std::vector<release_mirror::BuiltInRelease>& built_in,
                                                        std::string_view digest_list, std::string_view index_url) {
  Json json;
  try {
    json = Json::parse(bytes);
  } catch (const Json::exception& e) {
    return refuse(fmt::format("it is not JSON ({})", e.what()));
  }
  MirrorCatalog catalog;

  const Json* format = member(json, "format");
  if (!format || !format->is_number_unsigned() || format->get<std::uint64_t>() != 1) {
    std::string shown = format && format->is_number_unsigned() ? fmt::format("Some({})", format->get<std::uint64_t>())
                                                               : std::string("None");
    return refuse(fmt::format("it is format {}; this launcher reads 1", shown));
  }
  const Json* seq = member(json, "seq");
  if (!seq || !seq->is_number_unsigned() || seq->get<std::uint64_t>() == 0) return refuse("its seq is missing");
  catalog.seq = seq->get<std::uint64_t>();
  auto issued = string_member(json, "issued_at");
  if (!issued) return refuse("issued_at is missing");
  if (!is_utc_time(*issued)) return refuse(fmt::format("issued_at {} is not a UTC time", debug_quoted(*issued)));
  catalog.issued_at = *issued;

  if (const Json* bases = member(json, "bases"); bases && bases->is_array()) {
    for (const auto& base : *bases) {
      if (!base.is_string()) return refuse("a base is missing");
      auto text = base.get<std::string>();
      if (!is_base_address(text)) return refuse(fmt::format("{} is not a base address", debug_quoted(text)));
      if (std::find(catalog.bases.begin(), catalog.bases.end(), text) == catalog.bases.end())
        catalog.bases.push_back(std::move(text));
    }
    if (catalog.bases.size() > 8) return refuse("it names more than 8 bases");
  }

  auto table = built_in_digests(built_in);

  if (const Json* releases = member(json, "releases"); releases && releases->is_array()) {
    for (const auto& item : *releases) {
      auto tag = string_member(item, "tag");
      if (!tag) return refuse("a release's tag is missing");
      bool taken = std::any_of(built_in.begin(), built_in.end(), [&](const auto& r) { return r.github_name == *tag; }) ||
                   std::any_of(catalog.releases.begin(), catalog.releases.end(),
                               [&](const auto& r) { return r.tag == *tag; });
      if (taken) return refuse(fmt::format("{} is listed twice or is built in", *tag));
      CatalogRelease release{*tag, std::nullopt, {}};
      const Json* build = member(item, "build");
      if (auto parts = parse_mirror_tag(*tag)) {
        const Json empty = Json::object();
        const Json& block = build && build->is_object() ? *build : empty;
        auto title = string_member(block, "title");
        if (!title) return refuse("a build's title is missing");
        auto published = string_member(block, "published_at");
        if (!published) return refuse("a build's published_at is missing");
        auto commit = string_member(block, "commit");
        if (!commit) return refuse("a build's commit is missing");
        std::string notes = string_member(block, "notes").value_or("");
        const auto& [date, short_commit] = *parts;
        bool ok = date > "2026-11-22" && commit->size() == 40 && all_hex_lower(*commit) &&
                  commit->starts_with(short_commit) && !blank(*title) && title->size() <= 200 && is_plain(*title) &&
                  notes.size() <= 65536 && is_plain(notes) && is_utc_time(*published);
        if (!ok)
          return refuse(
              fmt::format("{} is not a build it may list (after 2026-11-22, its full commit, a title and a time)", *tag));
        for (const auto& earlier : catalog.releases)
          if (earlier.build && earlier.build->date == date)
            return refuse(fmt::format("it lists two builds of {}, which can't be told apart", date));
        release.build = CatalogBuild{*title, *published, *commit, notes, date, short_commit};
      } else {
        if (!is_sdk_tag(*tag) && !is_mixins_tool_tag(*tag))
          return refuse(fmt::format("{} is not a tag it may list", *tag));
        if (build && !build->is_null()) return refuse(fmt::format("{} is not a game build", *tag));
      }
      if (const Json* files = member(item, "files"); files && files->is_array()) {
        for (const auto& file : *files) {
          auto name = string_member(file, "name");
          if (!name) return refuse("a file's name is missing");
          auto entry = read_entry(file);
          if (!entry) return std::unexpected(entry.error());
          bool bad_name = !is_listable_path(*name) || name->find('/') != std::string::npos ||
                          std::any_of(release.files.begin(), release.files.end(),
                                      [&](const auto& f) { return f.name == *name; });
          if (bad_name) return refuse(fmt::format("{} lists {} twice or by a bad name", *tag, debug_quoted(*name)));
          if (auto added = add_listed_path(table, *entry); !added) return std::unexpected(added.error());
          release.files.push_back({*name, entry->path, entry->size, entry->sha256});
        }
      }
      if (release.files.empty()) return refuse(fmt::format("{} lists no file", *tag));
      catalog.releases.push_back(std::move(release));
    }
  }

  for (const auto& release : catalog.releases) {
    if (!is_sdk_tag(release.tag)) continue;
    auto commit = std::string_view(release.tag).substr(4);
    bool listed = std::any_of(catalog.releases.begin(), catalog.releases.end(),
                              [&](const auto& r) { return r.build && r.build->commit == commit; });
    if (!listed) return refuse(fmt::format("{} is not the SDK of a build it lists", release.tag));
  }

  if (const Json* objects = member(json, "objects"); objects && objects->is_array()) {
    for (const auto& item : *objects) {
      auto url = string_member(item, "url");
      if (!url) return refuse("an object's url is missing");
      auto entry = read_entry(item);
      if (!entry) return std::unexpected(entry.error());
      bool repeated = std::any_of(catalog.objects.begin(), catalog.objects.end(),
                                  [&](const auto& o) { return o.url == *url; });
      if (!acceptable_object_url(*url) || repeated)
        return refuse(fmt::format("{} is not an address it may list", *url));
      if (auto pinned = release_mirror::pinned_digest_for_url(digest_list, *url);
          pinned && pinned->sha256 != entry->sha256 && *url != index_url)
        return refuse(fmt::format("{} is built in with other bytes, and only the registry's index may change", *url));
      if (auto added = add_listed_path(table, *entry); !added) return std::unexpected(added.error());
      catalog.objects.push_back({*url, entry->path, entry->size, entry->sha256});
    }
  }
  return catalog;
}

std::expected<MirrorCatalog, std::string> parse_with_built_ins(std::string_view bytes) {
  return parse_catalog(bytes, release_mirror::built_in_releases(), release_mirror::built_in_digest_list(),
                       maker::default_index_url());
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::uint64_t limit) {
  auto bytes = files::read_raw(path, limit);
  if (!bytes) return std::unexpected(std::move(bytes.error().reason));
  return std::move(*bytes);
}

std::expected<std::string, std::string> verify_catalog_file(const std::filesystem::path& path, std::uint64_t above) {
  auto text = read_file(path, catalog_limit);
  if (!text) return std::unexpected(fmt::format("{}: {}", path.string(), text.error()));
  std::string bytes = std::move(*text);
  auto folder = path.parent_path();
  std::string signature;
  if (auto sig = read_file(folder / "catalog.json.sig", signature_limit)) signature = text::lossy_utf8(*sig);
  if (!verify_signature(bytes, signature, mirror_key_list()))
    return std::unexpected("not signed by a mirror key this launcher knows");
  auto catalog = parse_with_built_ins(bytes);
  if (!catalog) return std::unexpected(catalog.error());
  if (catalog->seq <= above) return std::unexpected(fmt::format("seq {} is not above {}", catalog->seq, above));
  std::size_t checked = 0, missing = 0;
  auto check = [&](const std::string& listed, std::uint64_t size, const std::string& sha) -> bool {
    auto file = folder / listed;
    std::error_code ec;
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) {
      ++missing;
      return true;
    }
    auto length = std::filesystem::file_size(file, ec);
    if (ec || length != size) return false;
    auto data = digest::file_hex(digest::Algorithm::sha256, file);
    if (!data || *data != sha) return false;
    ++checked;
    return true;
  };
  for (const auto& release : catalog->releases)
    for (const auto& file : release.files)
      if (!check(file.path, file.size, file.sha256)) return std::unexpected(fmt::format("{}: not the listed bytes", file.path));
  for (const auto& object : catalog->objects)
    if (!check(object.path, object.size, object.sha256))
      return std::unexpected(fmt::format("{}: not the listed bytes", object.path));
  return fmt::format(
      "catalog seq {} holds: signed, its rules hold, {} releases, {} objects, {} staged files checked, {} listed but "
      "not staged\n",
      catalog->seq, catalog->releases.size(), catalog->objects.size(), checked, missing);
}

}  // namespace corvane::mirror_catalog
