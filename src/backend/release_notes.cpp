#include "backend/release_notes.hpp"

#include <cmark.h>

#include <memory>
#include <vector>

#include "corvane/base/text.hpp"

namespace corvane::release_notes {

namespace {

struct OpenList {
  bool ordered = false;
  int next = 1;
};

bool ends_with_feed(const std::string& out) { return !out.empty() && out.back() == '\n'; }

void append_literal(std::string& out, cmark_node* node) {
  if (const char* literal = cmark_node_get_literal(node)) out += literal;
}

}  // namespace

std::string plain_text(std::string_view notes) {
  std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
      cmark_parse_document(notes.data(), notes.size(), CMARK_OPT_DEFAULT), &cmark_node_free);
  std::string out;
  if (document) {
    std::vector<OpenList> lists;
    std::vector<std::string> links;
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(document.get()), &cmark_iter_free);
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      const bool enter = event == CMARK_EVENT_ENTER;
      switch (cmark_node_get_type(node)) {
        case CMARK_NODE_LIST:
          if (enter) {
            if (!out.empty() && !ends_with_feed(out)) out += '\n';
            lists.push_back({cmark_node_get_list_type(node) == CMARK_ORDERED_LIST, cmark_node_get_list_start(node)});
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
            const char* url = cmark_node_get_url(node);
            links.emplace_back(url ? url : "");
          } else if (!links.empty()) {
            out += " (" + links.back() + ")";
            links.pop_back();
          }
          break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE: append_literal(out, node); break;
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
          append_literal(out, node);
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
