#pragma once

// The records of instances.json: one `Meta` per instance key, their JSON form, and the
// file's reader and writer. Members the reader does not know are kept verbatim and written
// back, and a record whose values cannot be read is kept as it was stored (with its error)
// instead of failing every other instance.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/base/json_record.hpp"

namespace corvane::instances {

// The picture an instance shows: a texture name or a colour ("#3fa7d6").
struct Icon {
  enum class Variant { texture, colour };
  Variant variant = Variant::texture;
  std::string text;
  bool operator==(const Icon&) const = default;
};

// Which Corvane client builds an unpinned instance follows; none counts as nightly.
enum class Channel { stable, nightly };
// The native-mod build profile recorded for an instance; none is the default profile.
enum class Profile { optimized };
// The mod loaders, written exactly as "fabric", "quilt", "forge", "neoforge".
enum class LoaderKind { fabric, quilt, forge, neoforge };

std::string_view to_string(Icon::Variant value);
std::string_view to_string(Channel value);
std::string_view to_string(Profile value);
std::string_view to_string(LoaderKind value);
std::optional<LoaderKind> loader_kind_from(std::string_view text);

struct Loader {
  LoaderKind kind = LoaderKind::fabric;
  std::string version;
  json::OrderedJson extra = json::OrderedJson::object();  // unknown members, verbatim
  bool operator==(const Loader&) const = default;
};

// Width, then height, in pixels.
using WindowSize = std::array<std::uint32_t, 2>;

// The settings of an instance that plays Minecraft: Java Edition.
struct JavaGame {
  std::string minecraft;
  std::optional<std::filesystem::path> home;
  std::optional<std::uint32_t> memory_mb;
  std::string jvm_args;
  std::optional<Loader> loader;
  std::optional<WindowSize> window;
  json::OrderedJson extra = json::OrderedJson::object();
  bool operator==(const JavaGame&) const = default;
};

// Commands and switches around the game's start.
struct Launch {
  std::string pre_launch;
  std::string wrapper;
  std::string post_exit;
  std::map<std::string, std::string> env;
  bool gamemode = false;
  bool mangohud = false;
  bool dedicated_gpu = false;
  json::OrderedJson extra = json::OrderedJson::object();
  // No command, no variable, no switch (unknown members do not count).
  bool is_default() const;
  bool operator==(const Launch&) const = default;
};

// One record of instances.json. Its key is the member name under which the store keeps it.
struct Meta {
  std::optional<std::string> name;
  std::optional<Icon> icon;
  std::optional<std::string> group;
  std::optional<std::string> version;
  std::optional<Channel> channel;
  std::optional<Profile> native_profile;
  std::uint64_t played_secs = 0;
  std::optional<std::uint64_t> last_played;  // seconds since 1970-01-01T00:00:00Z
  Launch launch;
  std::optional<JavaGame> java;
  std::optional<JavaGame> java_kept;
  // Members this reader does not know, in the order read; written back after the known ones.
  json::OrderedJson extra = json::OrderedJson::object();
  // Set when the stored value could not be read as a record: the reader's error (with its
  // line and column). The instance then shows with default settings, `raw` (the record's text
  // as it stood in the file) is written back byte for byte, and edits of it are refused until
  // the file is mended.
  std::optional<std::string> unreadable;
  std::string raw;
  bool operator==(const Meta&) const = default;
};
using InstanceRecord = Meta;

// The whole of instances.json.
struct Store {
  std::map<std::string, Meta> instances;  // byte order of the keys
  json::OrderedJson extra = json::OrderedJson::object();  // unknown top-level members
  bool operator==(const Store&) const = default;
};

// instances.json is read whole; anything larger is not a store this launcher wrote.
inline constexpr std::uint64_t store_size_limit = 64ull << 20;

// The text of instances.json as a Store. Syntax errors, a duplicate `instances` and a
// top-level value that is no record fail the whole text; a record whose values do not fit
// is kept as unreadable (see Meta). No file access.
std::expected<Store, std::string> parse_store(std::string_view text);
// Two-space indent, no line break after the closing brace.
std::string serialize_store(const Store& store);

// The JSON object of one record, members in writer order, defaults left out; an unreadable
// record gives null (its text is in `raw`).
json::OrderedJson meta_json(const Meta& meta);
json::OrderedJson icon_json(const Icon& icon);
json::OrderedJson java_json(const JavaGame& java);
json::OrderedJson launch_json(const Launch& launch);
json::OrderedJson loader_json(const Loader& loader);

// Strict readers of the record values (one JSON value each), for other records and commands.
std::expected<Icon, std::string> read_icon(std::string_view text);
std::expected<Loader, std::string> read_loader(std::string_view text);
std::expected<WindowSize, std::string> read_window(std::string_view text);

namespace meta {
// Lenient: a value's exact name, or a one-member object of that name with null; else none.
std::optional<Channel> read_channel(const json::Json& value);
std::optional<Profile> read_profile(const json::Json& value);
}  // namespace meta

// The Store of <folder>/instances.json: an empty Store when the file is missing (and is
// not a dangling link); "{path}: expected a JSON object" when the text, past white space,
// does not begin with "{"; "{path}: {error}" for any other failure.
std::expected<Store, std::string> read_instances_json(const std::filesystem::path& folder);
// Replaces <folder>/instances.json atomically (temporary file, fsync, rename, fsync of the
// folder), creating the folder. Call it only while holding the store lock.
std::expected<void, std::string> write_instances_json(const std::filesystem::path& folder, const Store& store);

}  // namespace corvane::instances
