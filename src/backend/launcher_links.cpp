#include "backend/launcher_links.hpp"

#include "corvane/base/assert.hpp"
#include "corvane/base/json_record.hpp"
#include "corvane/base/text.hpp"

namespace corvane {
namespace {

// The project's own pages and server, as the program ships them.
constexpr std::string_view stored_links = R"({
  "discord": "https://discord.gg/corvane",
  "sponsor": "https://github.com/sponsors/corvane",
  "website": "https://corvane.net",
  "official_server": "play.corvane.net",
  "official_server_previous": ["mc.corvane.net"],
  "roadmap": "",
  "docs": "https://corvane.net/docs"
})";

}  // namespace
}  // namespace corvane

template <>
struct corvane::json::RecordOf<corvane::Links> {
  static const Record<Links>& get() {
    static const auto record = Record<Links>()
                                   .field("discord", &Links::discord)
                                   .field("sponsor", &Links::sponsor)
                                   .field("website", &Links::website)
                                   .field("roadmap", &Links::roadmap)
                                   .field("docs", &Links::docs)
                                   .field("official_server", &Links::official_server)
                                   .field("official_server_previous", &Links::official_server_previous)
                                   .field("min_launcher", &Links::min_launcher, Written::when_set);
    return record;
  }
};

namespace corvane::launcher_links {

Links embedded_links() {
  static const Links links = [] {
    auto j = json::Json::parse(stored_links, nullptr, false);
    bool complete = j.is_object();
    for (const char* key : {"discord", "sponsor", "website", "official_server", "official_server_previous", "roadmap", "docs"})
      complete = complete && j.contains(key);
    auto decoded = complete ? json::RecordOf<Links>::get().read(j) : std::unexpected(std::string("missing keys"));
    CORVANE_ASSERT(decoded.has_value(), "embedded launcher links must match Links");
    Links out = *decoded;
    out.min_launcher = j.contains("min_launcher") && j["min_launcher"].is_string()
                           ? parse_min_launcher(j["min_launcher"].get<std::string>())
                           : std::nullopt;
    return out;
  }();
  return links;
}

Links merge_links(std::string_view text) {
  Links links = embedded_links();
  auto j = json::Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return links;
  for (auto [key, field] : {std::pair{"discord", &Links::discord}, std::pair{"sponsor", &Links::sponsor},
                            std::pair{"website", &Links::website}, std::pair{"roadmap", &Links::roadmap},
                            std::pair{"docs", &Links::docs}, std::pair{"official_server", &Links::official_server}}) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) continue;
    std::string_view value = text::trim(it->get_ref<const std::string&>());
    if (field == &Links::official_server || value.empty() || value.starts_with("https://")) links.*field = value;
  }
  auto min = j.find("min_launcher");
  links.min_launcher = min != j.end() && min->is_string() ? parse_min_launcher(min->get_ref<const std::string&>())
                                                          : std::nullopt;
  if (auto previous = j.find("official_server_previous"); previous != j.end() && previous->is_array()) {
    std::vector<std::string> list;
    bool all_texts = true;
    for (const auto& item : *previous) {
      if (!item.is_string()) all_texts = false;
      else list.push_back(item.get<std::string>());
    }
    if (all_texts) links.official_server_previous = std::move(list);
  }
  return links;
}

std::optional<std::string> parse_min_launcher(std::string_view text) {
  text = text::trim(text);
  if (text.size() > 8 && text.starts_with("launcher@")) text.remove_prefix(9);
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    auto dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return std::nullopt;
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts != 3) return std::nullopt;
  return std::string(text);
}

}  // namespace corvane::launcher_links
