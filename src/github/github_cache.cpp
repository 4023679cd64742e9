#include "github/github_cache.hpp"

#include <cstdlib>

#include "corvane/base/digest.hpp"
#include "corvane/base/files.hpp"
#include "backend/data_location.hpp"

namespace corvane::github_cache {

using Json = nlohmann::ordered_json;

std::filesystem::path store_folder() { return data_location::launcher_home() / "cache" / "github"; }

std::string entry_file_name(std::string_view url) { return digest::sha256_hex(url) + ".json"; }

std::optional<Kept> read_entry(const std::filesystem::path& path, std::string_view url) {
  // One API answer with its validator; release lists run to a few MiB.
  auto text = files::read(path, 64 << 20);
  if (!text) return std::nullopt;
  Json json = Json::parse(*text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  const Json *u = nullptr, *e = nullptr, *s = nullptr, *b = nullptr, *m = nullptr;
  if (json.is_object()) {
    auto at = [&](const char* key) -> const Json* {
      auto it = json.find(key);
      return it == json.end() ? nullptr : &*it;
    };
    u = at("url"), e = at("etag"), s = at("saved"), b = at("body"), m = at("mirror");
  } else if (json.is_array() && (json.size() == 4 || json.size() == 5)) {
    u = &json[0], e = &json[1], s = &json[2], b = &json[3];
    if (json.size() == 5) m = &json[4];
  } else {
    return std::nullopt;
  }
  if (!u || !u->is_string() || !e || !(e->is_string() || e->is_null()) || !s || !s->is_number_unsigned() || !b)
    return std::nullopt;
  if (m && !m->is_boolean()) return std::nullopt;
  Kept kept{u->get<std::string>(), e->is_string() ? e->get<std::string>() : std::string(), s->get<std::uint64_t>(), *b,
            m && m->get<bool>()};
  if (kept.url != url) return std::nullopt;
  return kept;
}

std::optional<Json> github_body(std::string_view url) {
  auto kept = read_entry(store_folder() / entry_file_name(url), url);
  if (!kept || kept->mirror) return std::nullopt;
  return std::move(kept->body);
}

std::string serialize(const Kept& kept) {
  nlohmann::ordered_json out;
  out["url"] = kept.url;
  out["etag"] = kept.etag;
  out["saved"] = kept.saved;
  out["body"] = kept.body;
  out["mirror"] = kept.mirror;
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace corvane::github_cache

namespace corvane::github {

void save_answer_at(const std::filesystem::path& path, const github_cache::Kept& kept) {
  auto folder = path.parent_path();
  if (folder.empty()) return;
  std::string bytes;
  try {
    bytes = github_cache::serialize(kept);
  } catch (const std::exception&) {
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return;
  // A cache entry that cannot be kept is fetched again next time.
  (void)files::write_atomic(path, bytes, {.temp_name = path.stem().string() + ".partial"});
}

void save_answer(const github_cache::Kept& kept) {
  save_answer_at(github_cache::store_folder() / github_cache::entry_file_name(kept.url), kept);
}

}  // namespace corvane::github
