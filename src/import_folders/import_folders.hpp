#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::import_folders {

// Copies one entry of another launcher's game folder: a link is skipped, a file copied
// (replacing), a folder copied without its links unless `leave_out` (canonical) lies inside
// it or is it. The error is the first failure's "{path}: {reason}".
std::expected<void, std::string> copy_tree_without_links(const std::filesystem::path& source,
                                                         const std::filesystem::path& target, bool source_is_folder,
                                                         bool source_is_link,
                                                         const std::optional<std::filesystem::path>& leave_out);

// True when some entry of the folder has a child called `name`.
bool any_child_has(const std::filesystem::path& folder, const std::string& name);

// The game folders directly inside `folder` (those holding saves, mods, options.txt,
// resourcepacks or config), each made into a record by `make_record` (none skips it),
// sorted.
template <class Record>
std::vector<Record> game_folders_in(const std::filesystem::path& folder, const std::string& launcher_label,
                                    const std::function<std::optional<Record>(const std::filesystem::path&,
                                                                              const std::string&)>& make_record);

// The entries of `folder` that look like game folders, in listing order.
std::vector<std::filesystem::path> game_folder_candidates(const std::filesystem::path& folder);

template <class Record>
std::vector<Record> game_folders_in(const std::filesystem::path& folder, const std::string& launcher_label,
                                    const std::function<std::optional<Record>(const std::filesystem::path&,
                                                                              const std::string&)>& make_record) {
  std::vector<Record> records;
  for (const auto& entry : game_folder_candidates(folder)) {
    if (auto record = make_record(entry, launcher_label)) records.push_back(std::move(*record));
  }
  std::stable_sort(records.begin(), records.end());
  return records;
}

}  // namespace corvane::import_folders
