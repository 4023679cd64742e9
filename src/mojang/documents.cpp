#include <fmt/format.h>

#include "corvane/base/files.hpp"
#include "mojang/mojang.hpp"

namespace corvane::mojang {

namespace {

// Deepest nesting of arrays and objects, counted outside strings; stops early past `limit`.
bool nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view text) {
  if (!nesting_within(text, max_json_depth))
    return std::unexpected(fmt::format("nesting deeper than {} levels", max_json_depth));
  try {
    return Json::parse(text);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::expected<OrderedJson, std::string> parse_ordered_json(std::string_view text) {
  if (!nesting_within(text, max_json_depth))
    return std::unexpected(fmt::format("nesting deeper than {} levels", max_json_depth));
  try {
    return OrderedJson::parse(text);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::expected<std::string, std::string> json_text_field(const Json& object, std::string_view key,
                                                        std::string_view document) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
  }
  constexpr std::size_t shown = 300;
  std::string written = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (written.size() > shown) {
    std::size_t cut = shown;
    // Cut before a continuation byte, never inside a character.
    while (cut > 0 && (static_cast<unsigned char>(written[cut]) & 0xC0) == 0x80) --cut;
    written.resize(cut);
    written += "…";
  }
  return std::unexpected(fmt::format("{} has no {} in {}", document, key, written));
}

std::expected<Json, std::string> read_json_file(const std::filesystem::path& path) {
  // Asset indexes are the largest of Mojang's documents, well under a few MiB.
  auto text = files::read(path, 64 << 20);
  if (!text) return std::unexpected(text.error());
  auto parsed = parse_json(*text);
  if (!parsed) return std::unexpected(fmt::format("{}: {}", path.string(), parsed.error()));
  return parsed;
}

std::expected<std::filesystem::path, std::string> checked_relative_path(std::string_view text,
                                                                        std::string_view where) {
  auto refused = [&] { return std::unexpected(fmt::format("Unsafe path {} in {}", text, where)); };
  if (text.empty() || text.find('\\') != std::string_view::npos || text.find('\0') != std::string_view::npos)
    return refused();
  std::filesystem::path out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    // An empty part is a leading slash or a doubled one; a colon would be a drive elsewhere.
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos) return refused();
    out /= std::string(part);
    start = end + 1;
  }
  return out;
}

std::string manifest_error_text(std::string_view kind, std::string_view error) {
  return fmt::format("Mojang's {} manifest: {}", kind, error);
}

std::expected<std::string, std::string> EngineFetcher::fetch(std::string_view url) const {
  auto engine = downloads::shared_client();
  if (!engine) return std::unexpected(engine.error());
  return downloads::get_bytes(*engine, url, cancel_);
}

}  // namespace corvane::mojang
