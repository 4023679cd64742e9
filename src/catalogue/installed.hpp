#pragma once

// An instance's `mod-browser.json`: the content the launcher's content browser put into a
// game folder, one entry per item.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::installed {

enum class SourceId : std::uint8_t { modrinth, curse_forge, corvane };
enum class Kind : std::uint8_t { resource_pack, modpack, mod, shader, data_pack };

struct Entry {
  SourceId source = SourceId::modrinth;
  std::string project;
  std::string slug;
  std::string title;
  Kind kind = Kind::mod;
  std::string version;
  std::string number;
  std::string file;      // relative to the game folder, "/"-separated
  std::string checksum;  // "{algorithm}:{hex}"
  std::string page;
  bool dependency = false;
  std::optional<std::string> verdict;
  std::vector<std::string> skipped;
  std::vector<std::string> namespaces;
};

// A first folder the content browser installs into, and at least one plain name below it.
bool is_content_folder(std::string_view relative);

// The entries of the folder's `mod-browser.json`; never fails: a missing or malformed file is
// empty, an unreadable element is dropped, and one whose file lies outside the content
// folders is dropped with a line on standard error. Takes no lock.
std::vector<Entry> read_installed_list(const std::filesystem::path& game_folder);

}  // namespace corvane::installed
