#pragma once

// Names and small walks that the pack and instance code share: the folder slug made from a
// pack's or an instance's name, the coverage rows that still use the old data layout, and
// the folders between a folder and one of its ancestors.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "port_pack/port_pack.hpp"

namespace corvane::instances {

// The pieces of the text between characters that are not ASCII letters or digits (every
// other character, non-ASCII letters too, separates), lower-cased in ASCII, empty ones dropped.
std::vector<std::string> slug_words(std::string_view text);
// The words joined with "-", or "pack" when there are none: "My Pack (1.21)" gives "my-pack-1-21".
std::string folder_slug(std::string_view text);

// The keys of the rows whose old_layout is set, in row order, repeats kept.
std::vector<std::string_view> old_layout_keys(const std::vector<port_pack::Row>& rows);

// The folder, then each parent in turn, up to (not including) `stop`, the deepest first;
// compared component by component. Empty when `folder` is `stop`, and also when `stop` is
// not an ancestor: a walk must never run up to the root.
std::vector<std::filesystem::path> folders_below(const std::filesystem::path& folder,
                                                 const std::filesystem::path& stop);
// The same paths appended to `out`.
void folders_below(const std::filesystem::path& folder, const std::filesystem::path& stop,
                   std::vector<std::filesystem::path>& out);

}  // namespace corvane::instances
