#pragma once

// The records printed with --json, each a member-by-member copy of a domain record, and the
// value forms they share (paths, optional texts, sets, maps, choices).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/operations.hpp"

namespace corvane::cli_json {

using Value = nlohmann::ordered_json;

enum class VersionKind { release, snapshot, old_beta, old_alpha };

// One entry of Mojang's version list.
struct Version {
  std::string id;
  VersionKind kind = VersionKind::release;
  std::string url;
  std::string sha1;
  std::string released;
};

enum class RuntimeSource { mojang, installed };

// One Java runtime the launcher knows.
struct Runtime {
  std::filesystem::path home;
  std::string version;
  std::uint32_t major = 0;
  RuntimeSource source = RuntimeSource::installed;
};

// One world of an instance.
struct World {
  std::string folder;
  std::string name;
  std::string mode;
  std::optional<std::string> version;
  std::int64_t last_played_ms = 0;  // 0 for a time before 1970
  std::uint64_t size = 0;
  std::filesystem::path path;
  std::optional<std::filesystem::path> icon;
};

// One screenshot of an instance.
struct Screenshot {
  std::string name;
  std::filesystem::path path;
  std::int64_t taken_ms = 0;
  std::uint64_t size = 0;
};

// One saved account of `account list`, with its saved sign-in as read (never renewed).
struct AccountEntry {
  std::string name;
  std::string uuid;
  bool selected = false;
  account::SignInStatus authentication;
};

// "state" (ready, needs_refresh, sign_in_required, retry), "expires_at" (null without a saved
// sign-in) and "message".
Value account_status_json(const account::SignInStatus& status);
Value accounts_json(std::span<const AccountEntry> accounts);

enum class InstanceKind { Default, Own, Port, Pack };

// An instance's icon: the choice's name ("texture" or "colour") and its text.
struct InstanceIcon {
  std::string choice;
  std::string text;
};

// One instance of the store, as the listings show it.
struct Instance {
  std::string id;
  std::string name;
  InstanceKind kind = InstanceKind::Own;
  std::filesystem::path home;  // its game folder
  std::optional<InstanceIcon> icon;
  std::optional<std::string> group;
  std::optional<std::string> version;        // the pinned game build
  std::optional<std::string> version_label;  // that build's display label, when it has one
  std::optional<Value> java;                 // the written Java settings of a Java instance
  std::uint64_t played_secs = 0;
  std::optional<std::int64_t> last_played_ms;  // none: never played, or before 1970
};

// One data pack of a world.
struct DataPack {
  std::string file;
  std::string description;
  bool enabled = false;
  std::filesystem::path path;
};

// One resource or shader pack of an instance; kind is "Resource" or "Shader".
struct Pack {
  std::string kind;
  std::string file;
  std::string title;
  std::string description;
  bool enabled = false;
  std::filesystem::path path;
};

// One entry of the multiplayer list; icon tells whether it carries one that reads.
struct ServerEntry {
  std::string name;
  std::string address;
  bool icon = false;
};

// "path contains invalid UTF-8 characters" for a path that is not text.
std::expected<Value, std::string> path_json(const std::filesystem::path& path);
std::expected<Value, std::string> paths_json(std::span<const std::filesystem::path> paths);

Value version_json(const Version& version);
Value versions_json(std::span<const Version> versions);
std::expected<Value, std::string> runtime_json(const Runtime& runtime);
std::expected<Value, std::string> runtimes_json(std::span<const Runtime> runtimes);

std::expected<Value, std::string> world_json(const World& world);
std::expected<Value, std::string> worlds_json(std::span<const World> worlds);
std::expected<Value, std::string> screenshot_json(const Screenshot& screenshot);
std::expected<Value, std::string> screenshots_json(std::span<const Screenshot> screenshots);

// The object that `instance create`, `rename` and the other single-instance commands print:
// the kind in lower case.
std::expected<Value, std::string> instance_json(const Instance& instance, bool selected);
// The entries of `instance list --json`: the kind by its variant name, "selected" true for
// every instance whose id equals `selected_id`.
std::expected<Value, std::string> instances_json(std::span<const Instance> instances, std::string_view selected_id);
std::expected<Value, std::string> data_pack_json(const DataPack& pack);
std::expected<Value, std::string> datapacks_json(std::span<const DataPack> packs);
std::expected<Value, std::string> pack_json(const Pack& pack);
std::expected<Value, std::string> packs_json(std::span<const Pack> packs);
Value server_entry_json(const ServerEntry& entry);
Value multiplayer_json(std::span<const ServerEntry> entries);

Value optional_text_json(const std::optional<std::string>& text);
Value texts_json(std::span<const std::string> texts);
// Infinite or not-a-number values are written as null.
Value numbers_json(std::span<const float> numbers);
// Members in ascending byte order of the keys.
Value text_map_json(const std::map<std::string, std::string>& map);
Value count_map_json(const std::map<std::string, std::uint64_t>& map);
// An object with one member: the choice's name holding its text.
Value variant_json(std::string_view name, std::string_view text);

}  // namespace corvane::cli_json
