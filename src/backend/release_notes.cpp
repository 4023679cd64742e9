#include "backend/release_notes.hpp"

#include <cmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "corvane/base/shared_library.hpp"
#include "corvane/sonames.hpp"
#include "corvane/base/text.hpp"

namespace corvane::release_notes {

namespace {

// The Markdown parser is loaded when notes are first shown, not at every start of the program.
struct Cmark {
  decltype(&cmark_parse_document) parse_document = nullptr;
  decltype(&cmark_node_free) node_free = nullptr;
  decltype(&cmark_iter_new) iter_new = nullptr;
  decltype(&cmark_iter_free) iter_free = nullptr;
  decltype(&cmark_iter_next) iter_next = nullptr;
  decltype(&cmark_iter_get_node) iter_get_node = nullptr;
  decltype(&cmark_node_get_type) node_get_type = nullptr;
  decltype(&cmark_node_get_literal) node_get_literal = nullptr;
  decltype(&cmark_node_get_list_type) node_get_list_type = nullptr;
  decltype(&cmark_node_get_list_start) node_get_list_start = nullptr;
  decltype(&cmark_node_get_url) node_get_url = nullptr;
};

// Null when the library or one of its functions is missing.
const Cmark* cmark() {
  static const std::optional<Cmark> api = []() -> std::optional<Cmark> {
    static SharedLibrary shared(CORVANE_SONAME_CMARK);
    Cmark out;
    out.parse_document = shared.symbol<decltype(out.parse_document)>("cmark_parse_document");
    out.node_free = shared.symbol<decltype(out.node_free)>("cmark_node_free");
    out.iter_new = shared.symbol<decltype(out.iter_new)>("cmark_iter_new");
    out.iter_free = shared.symbol<decltype(out.iter_free)>("cmark_iter_free");
    out.iter_next = shared.symbol<decltype(out.iter_next)>("cmark_iter_next");
    out.iter_get_node = shared.symbol<decltype(out.iter_get_node)>("cmark_iter_get_node");
    out.node_get_type = shared.symbol<decltype(out.node_get_type)>("cmark_node_get_type");
    out.node_get_literal = shared.symbol<decltype(out.node_get_literal)>("cmark_node_get_literal");
    out.node_get_list_type = shared.symbol<decltype(out.node_get_list_type)>("cmark_node_get_list_type");
    out.node_get_list_start = shared.symbol<decltype(out.node_get_list_start)>("cmark_node_get_list_start");
    out.node_get_url = shared.symbol<decltype(out.node_get_url)>("cmark_node_get_url");
    if (!(out.parse_document && out.node_free && out.iter_new && out.iter_free && out.iter_next && out.iter_get_node && out.node_get_type && out.node_get_literal && out.node_get_list_type && out.node_get_list_start && out.node_get_url)) return std::nullopt;
    return out;
  }();
  return api ? &*api : nullptr;
}

struct OpenList {
  bool ordered = false;
  int next = 1;
};

bool ends_with_feed(const std::string& out) { return !out.empty() && out.back() == '\n'; }

void append_literal(const Cmark& md, std::string& out, cmark_node* node) {
  if (const char* literal = md.node_get_literal(node)) out += literal;
}

}  // namespace

std::string plain_text(std::string_view notes) {
  const Cmark* api = cmark();
  // Without the parser the notes show as written.
  if (!api) return std::string(notes) + (notes.ends_with('\n') ? "" : "\n");
  const Cmark& md = *api;
  std::unique_ptr<cmark_node, decltype(md.node_free)> document(
      md.parse_document(notes.data(), notes.size(), CMARK_OPT_DEFAULT), md.node_free);
  std::string out;
  if (document) {
    std::vector<OpenList> lists;
    std::vector<std::string> links;
    std::unique_ptr<cmark_iter, decltype(md.iter_free)> iter(md.iter_new(document.get()), md.iter_free);
    for (cmark_event_type event; (event = md.iter_next(iter.get())) != CMARK_EVENT_DONE;) {
      cmark_node* node = md.iter_get_node(iter.get());
      const bool enter = event == CMARK_EVENT_ENTER;
      switch (md.node_get_type(node)) {
        case CMARK_NODE_LIST:
          if (enter) {
            if (!out.empty() && !ends_with_feed(out)) out += '\n';
            lists.push_back({md.node_get_list_type(node) == CMARK_ORDERED_LIST, md.node_get_list_start(node)});
          } else {
            if (!lists.empty()) lists.pop_back();
            if (lists.empty()) out += '\n';
          }
          break;
        case CMARK_NODE_ITEM:
          if (enter) {
            for (std::size_t i = 1; i < lists.size(); ++i) out += "  ";
            if (!lists.empty() && lists.back().ordered) {
              out += std::to_string(lists.back().next++) + ". ";
            } else {
              out += "- ";
            }
          } else if (!ends_with_feed(out)) {
            out += '\n';
          }
          break;
        case CMARK_NODE_LINK:
          if (enter) {
            const char* url = md.node_get_url(node);
            links.emplace_back(url ? url : "");
          } else if (!links.empty()) {
            out += " (" + links.back() + ")";
            links.pop_back();
          }
          break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE: append_literal(md, out, node); break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: out += '\n'; break;
        case CMARK_NODE_THEMATIC_BREAK: out += "---\n\n"; break;
        case CMARK_NODE_PARAGRAPH:
          if (!enter) out += lists.empty() ? "\n\n" : "\n";
          break;
        case CMARK_NODE_HEADING:
          if (!enter) out += "\n\n";
          break;
        case CMARK_NODE_CODE_BLOCK:
          append_literal(md, out, node);
          out += '\n';
          break;
        default:
          // Emphasis, quotes, images' markers: only their text shows. Raw HTML is dropped.
          break;
      }
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n' || out.back() == '\r' ||
                          out.back() == '\f' || out.back() == '\v'))
    out.pop_back();
  out += '\n';
  return out;
}

std::optional<std::string> summary_line(std::string_view notes) {
  const std::string text = plain_text(notes);
  std::string_view rest = text;
  while (!rest.empty()) {
    auto feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest = feed == std::string_view::npos ? std::string_view{} : rest.substr(feed + 1);
    line = text::trim(line);
    if (line.size() < 25 || line.starts_with("---")) continue;
    while (line.starts_with("- ")) line.remove_prefix(2);
    // Cut after the 140th character, not inside one.
    std::size_t at = 0, characters = 0;
    while (at < line.size() && characters < 140) {
      at += text::decode_utf8(line.substr(at)).length;
      ++characters;
    }
    if (at >= line.size()) return std::string(line);
    return std::string(text::trim(line.substr(0, at))) + "\xE2\x80\xA6";
  }
  return std::nullopt;
}

}  // namespace corvane::release_notes
