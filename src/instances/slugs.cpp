#include "instances/slugs.hpp"

namespace corvane::instances {

std::vector<std::string> slug_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    bool digit = c >= '0' && c <= '9';
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    if (digit || upper || lower) {
      word.push_back(upper ? static_cast<char>(c - 'A' + 'a') : c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string folder_slug(std::string_view text) {
  std::string slug;
  for (const auto& word : slug_words(text)) {
    if (!slug.empty()) slug.push_back('-');
    slug += word;
  }
  return slug.empty() ? std::string("pack") : slug;
}

std::vector<std::string_view> old_layout_keys(const std::vector<port_pack::Row>& rows) {
  std::vector<std::string_view> keys;
  for (const auto& row : rows)
    if (row.old_layout) keys.push_back(row.key);
  return keys;
}

std::vector<std::filesystem::path> folders_below(const std::filesystem::path& folder,
                                                 const std::filesystem::path& stop) {
  std::vector<std::filesystem::path> out;
  folders_below(folder, stop, out);
  return out;
}

void folders_below(const std::filesystem::path& folder, const std::filesystem::path& stop,
                   std::vector<std::filesystem::path>& out) {
  std::vector<std::filesystem::path> found;
  std::filesystem::path current = folder;
  while (current != stop) {
    auto parent = current.parent_path();
    // The root or the start of a relative path passed without meeting the stop folder.
    if (current.empty() || parent == current) return;
    found.push_back(current);
    current = std::move(parent);
  }
  out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

}  // namespace corvane::instances
