#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::github_cache {

// One saved answer of a GitHub API address.
struct Kept {
  std::string url;
  std::string etag;  // empty when the answer had none
  std::uint64_t saved = 0;
  nlohmann::ordered_json body;
  bool mirror = false;  // came from the maker's release mirror route
};

// The launcher root's "cache/github".
std::filesystem::path store_folder();
// SHA-256 of the address as 64 lower-case hex digits, then ".json".
std::string entry_file_name(std::string_view url);
// The saved record for exactly this address; none when missing, unreadable, malformed or foreign.
std::optional<Kept> read_entry(const std::filesystem::path& path, std::string_view url);
// The saved body of an answer that came from GitHub itself.
std::optional<nlohmann::ordered_json> github_body(std::string_view url);
// Compact JSON in key order url, etag, saved, body, mirror.
std::string serialize(const Kept& kept);

}  // namespace corvane::github_cache

namespace corvane::github {

// Writes a saved answer through "<name>.partial" and a rename; failures are ignored.
void save_answer(const github_cache::Kept& kept);
void save_answer_at(const std::filesystem::path& path, const github_cache::Kept& kept);

}  // namespace corvane::github
