#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backend/data_location.hpp"
#include "corvane/base/json_record.hpp"

namespace corvane::relocation {

// The server runtime's links the launcher made: the releases whose client link it made and
// the release `current` points to.
struct ServerLinks {
  std::vector<std::string> releases;
  std::optional<std::string> current;
};

// Refuses while a game, server, build or another launcher uses the roots.
std::expected<void, std::string> check_nothing_running(const data_location::Roots& roots);

std::expected<ServerLinks, std::string> scan_server_links(const std::filesystem::path& launcher_root,
                                                          const std::filesystem::path& destination);
std::vector<std::filesystem::path> server_link_paths(const ServerLinks& links,
                                                     const std::filesystem::path& launcher_root);
std::expected<void, std::string> restore_server_links(const ServerLinks& links,
                                                      const std::filesystem::path& launcher_root);

// The game's cache folders, which a move leaves behind.
std::vector<std::filesystem::path> game_cache_folders(const std::filesystem::path& game_root);

// Rewrites a string naming a path inside a current root to the same place in the final root.
void rewrite_path_value(json::OrderedJson& value, const data_location::Roots& current,
                        const data_location::Roots& final_roots);

// Rewrites every path inside the current roots in the copied settings.json, servers.json and
// instances.json; reports other copied records that still name the old roots.
std::expected<void, std::string> rewrite_records(const std::filesystem::path& staging_launcher,
                                                 const data_location::Roots& current,
                                                 const data_location::Roots& final_roots);

// Copies one tree, file by file, each verified by SHA-256 against its source. Links are
// refused; entries in `leave_out` and the location file's own files are skipped.
std::expected<void, std::string> copy_verified_tree(const std::filesystem::path& source,
                                                    const std::filesystem::path& target,
                                                    const std::filesystem::path& location_file,
                                                    const std::vector<std::filesystem::path>& leave_out);

// The checks before a move, then the copy and the commit; gives the final roots.
std::expected<data_location::Roots, std::string> move_data(const std::optional<std::filesystem::path>& destination,
                                                           const data_location::Roots& current);

}  // namespace corvane::relocation
