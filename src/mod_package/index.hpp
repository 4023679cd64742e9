#pragma once

// The Corvane mod registry's index document: every catalogue project with its versions and
// package files, and the files that were taken down.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::index {

enum class Side : std::uint8_t { client, both, server };

struct File {
  std::string name;
  std::string url;
  std::uint64_t size = 0;
  std::string sha256;  // 64 lowercase hex digits
  std::optional<std::string> signature;
};

struct Requirement {
  std::string id;
  std::string version;
  std::string sha256;
};

struct NativeBinary {
  std::string build;
  std::string target;
  File file;
};

struct Version {
  std::string version;
  std::string published;
  std::string changelog;
  std::string api;
  std::optional<Side> side;
  std::vector<std::string> capabilities;  // "registries" is the one this launcher knows
  std::string game;
  std::vector<Requirement> requires_;
  std::vector<NativeBinary> native_binaries;
  File file;
};

struct Project {
  std::string id;
  std::string kind;  // "mod", "native-mod", "modpack", "resourcepack", "shader", "shaderpack", "datapack" or any other
  std::string name;
  std::string summary;
  std::string description;
  std::vector<std::string> authors;
  std::vector<std::string> owners;
  std::string license;
  std::string source;
  std::optional<std::string> icon;
  std::vector<std::string> categories;
  std::vector<std::string> tags;
  std::vector<std::string> screenshots;
  std::optional<std::string> key;
  std::vector<Version> versions;
  std::uint64_t downloads = 0;
  std::uint64_t stars = 0;
};

// A takedown: one file of a project (by digest), or all of them.
struct Revoked {
  std::string id;
  std::optional<std::string> sha256;
  std::string reason;
  std::string date;
};

struct Index {
  std::uint32_t schema = 0;
  std::string generated;
  std::vector<Project> projects;
  std::vector<Revoked> revoked;
};

// The document's schema number alone, every other key skipped unread.
std::expected<std::uint32_t, std::string> read_head(std::string_view bytes);
// The whole document; any error at any depth refuses it, with its line and column.
std::expected<Index, std::string> read_index(std::string_view bytes);

}  // namespace corvane::index
