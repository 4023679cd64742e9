#pragma once

// Finding one instance by a name, a key or the selection, and the per-entry steps of the
// folder and list walks.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/settings_file.hpp"
#include "instances/store.hpp"

namespace corvane::instances {

// The matching instance, or "No instance {name}: corvane-launcher instance list shows them"
// with the trimmed name.
std::expected<Instance, std::string> find_in(const std::vector<Instance>& list, std::string_view name,
                                             Match match = Match::loose);
std::expected<Instance, std::string> find_by_name(std::string_view name, Match match = Match::loose);

// The selected instance (the settings' `instance` key), else the first of the list.
Instance find_selected_in(const std::vector<Instance>& list, const Settings& settings);
Instance selected_in(const Settings& settings);
Instance selected();
// Stores the found instance as the selection (the game home's clears it).
std::expected<Instance, std::string> select(std::string_view name);
// Strictly loaded; "Instance {instance} is no longer available." when the key is gone.
std::expected<Instance, std::string> find_by_key(std::string_view key);
// The named instance, or the selection read strictly (a stale one is an error here).
std::expected<Instance, std::string> resolve_instance_for_play(const std::optional<std::string>& name);
// The Port or Pack instance whose folder that is.
std::expected<Instance, std::string> instance_for_folder(const std::filesystem::path& folder);

// The message of a key, selection or folder that no longer names an instance.
std::string no_longer_available(std::string_view instance);

// One entry of a listing of pack folders (sub-folders holding a pack.json): the entry's path,
// none to skip it, or "{path}: {error}".
using ListingEntry = std::expected<std::filesystem::directory_entry, std::error_code>;
std::expected<std::optional<std::filesystem::path>, std::string> next_pack_folder(
    const ListingEntry& entry, const std::filesystem::path& listed);

// The pass over the records (key order) that collects the versions instances use: records
// whose key has a ":" go, with their key, to `use`; its pairs are kept.
using VersionPair = std::pair<std::string, std::string>;
using VersionUse = std::function<std::optional<VersionPair>(const std::string& key, const Meta& meta)>;
std::vector<VersionPair> instance_version_pairs(std::map<std::string, Meta> records, const VersionUse& use);

}  // namespace corvane::instances

namespace corvane::agents {
// The first candidate name joined to `folder` that is a file (links followed), or none.
std::optional<std::filesystem::path> first_candidate_in_folder(const std::filesystem::path& folder,
                                                               const std::vector<std::string>& names);
}  // namespace corvane::agents
