#include "cli/cli_json.hpp"

#include <cmath>

#include "corvane/base/json_record.hpp"
#include "corvane/base/text.hpp"

namespace corvane::json {

template <>
struct Codec<cli_json::VersionKind> {
  static std::expected<cli_json::VersionKind, std::string> decode(const Json&) {
    return std::unexpected("output records are not read");
  }
  static OrderedJson encode(cli_json::VersionKind kind) {
    switch (kind) {
      case cli_json::VersionKind::release: return "release";
      case cli_json::VersionKind::snapshot: return "snapshot";
      case cli_json::VersionKind::old_beta: return "old_beta";
      case cli_json::VersionKind::old_alpha: return "old_alpha";
    }
    return "release";
  }
};

template <>
struct Codec<cli_json::RuntimeSource> {
  static std::expected<cli_json::RuntimeSource, std::string> decode(const Json&) {
    return std::unexpected("output records are not read");
  }
  static OrderedJson encode(cli_json::RuntimeSource source) {
    return source == cli_json::RuntimeSource::mojang ? "mojang" : "installed";
  }
};

template <>
struct RecordOf<cli_json::Version> {
  static const Record<cli_json::Version>& get() {
    static const auto record = Record<cli_json::Version>()
                                   .field("id", &cli_json::Version::id)
                                   .field("kind", &cli_json::Version::kind)
                                   .field("url", &cli_json::Version::url)
                                   .field("sha1", &cli_json::Version::sha1)
                                   .field("released", &cli_json::Version::released);
    return record;
  }
};

template <>
struct RecordOf<cli_json::Runtime> {
  static const Record<cli_json::Runtime>& get() {
    static const auto record = Record<cli_json::Runtime>()
                                   .field("home", &cli_json::Runtime::home)
                                   .field("version", &cli_json::Runtime::version)
                                   .field("major", &cli_json::Runtime::major)
                                   .field("source", &cli_json::Runtime::source);
    return record;
  }
};

template <>
struct RecordOf<cli_json::World> {
  static const Record<cli_json::World>& get() {
    static const auto record = Record<cli_json::World>()
                                   .field("folder", &cli_json::World::folder)
                                   .field("name", &cli_json::World::name)
                                   .field("mode", &cli_json::World::mode)
                                   .field("version", &cli_json::World::version)
                                   .field("last_played_ms", &cli_json::World::last_played_ms)
                                   .field("size", &cli_json::World::size)
                                   .field("path", &cli_json::World::path)
                                   .field("icon", &cli_json::World::icon);
    return record;
  }
};

template <>
struct RecordOf<cli_json::Screenshot> {
  static const Record<cli_json::Screenshot>& get() {
    static const auto record = Record<cli_json::Screenshot>()
                                   .field("name", &cli_json::Screenshot::name)
                                   .field("path", &cli_json::Screenshot::path)
                                   .field("taken_ms", &cli_json::Screenshot::taken_ms)
                                   .field("size", &cli_json::Screenshot::size);
    return record;
  }
};

template <>
struct RecordOf<cli_json::DataPack> {
  static const Record<cli_json::DataPack>& get() {
    static const auto record = Record<cli_json::DataPack>()
                                   .field("file", &cli_json::DataPack::file)
                                   .field("description", &cli_json::DataPack::description)
                                   .field("enabled", &cli_json::DataPack::enabled)
                                   .field("path", &cli_json::DataPack::path);
    return record;
  }
};

template <>
struct RecordOf<cli_json::Pack> {
  static const Record<cli_json::Pack>& get() {
    static const auto record = Record<cli_json::Pack>()
                                   .field("kind", &cli_json::Pack::kind)
                                   .field("file", &cli_json::Pack::file)
                                   .field("title", &cli_json::Pack::title)
                                   .field("description", &cli_json::Pack::description)
                                   .field("enabled", &cli_json::Pack::enabled)
                                   .field("path", &cli_json::Pack::path);
    return record;
  }
};

template <>
struct RecordOf<cli_json::ServerEntry> {
  static const Record<cli_json::ServerEntry>& get() {
    static const auto record = Record<cli_json::ServerEntry>()
                                   .field("name", &cli_json::ServerEntry::name)
                                   .field("address", &cli_json::ServerEntry::address)
                                   .field("icon", &cli_json::ServerEntry::icon);
    return record;
  }
};

}  // namespace corvane::json

namespace corvane::cli_json {

namespace {

template <class T, class Check>
std::expected<Value, std::string> list_json(std::span<const T> items, Check one) {
  Value out = Value::array();
  for (const auto& item : items) {
    auto value = one(item);
    if (!value) return value;
    out.push_back(std::move(*value));
  }
  return out;
}

}  // namespace

std::expected<Value, std::string> path_json(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!text::valid_utf8(text)) return std::unexpected("path contains invalid UTF-8 characters");
  return Value(text);
}

std::expected<Value, std::string> paths_json(std::span<const std::filesystem::path> paths) {
  return list_json(paths, path_json);
}

Value version_json(const Version& version) { return json::encode(version); }

Value versions_json(std::span<const Version> versions) {
  Value out = Value::array();
  for (const auto& version : versions) out.push_back(version_json(version));
  return out;
}

std::expected<Value, std::string> runtime_json(const Runtime& runtime) {
  // The record layer writes paths as they are; one that is not text has no JSON form.
  if (auto home = path_json(runtime.home); !home) return home;
  return json::encode(runtime);
}

std::expected<Value, std::string> runtimes_json(std::span<const Runtime> runtimes) {
  return list_json(runtimes, runtime_json);
}

std::expected<Value, std::string> world_json(const World& world) {
  if (auto path = path_json(world.path); !path) return path;
  if (world.icon)
    if (auto icon = path_json(*world.icon); !icon) return icon;
  return json::encode(world);
}

std::expected<Value, std::string> worlds_json(std::span<const World> worlds) { return list_json(worlds, world_json); }

std::expected<Value, std::string> screenshot_json(const Screenshot& screenshot) {
  if (auto path = path_json(screenshot.path); !path) return path;
  return json::encode(screenshot);
}

std::expected<Value, std::string> screenshots_json(std::span<const Screenshot> screenshots) {
  return list_json(screenshots, screenshot_json);
}

namespace {

std::string_view kind_name(InstanceKind kind, bool lower) {
  switch (kind) {
    case InstanceKind::Default: return lower ? "default" : "Default";
    case InstanceKind::Own: return lower ? "own" : "Own";
    case InstanceKind::Port: return lower ? "port" : "Port";
    case InstanceKind::Pack: return lower ? "pack" : "Pack";
  }
  return lower ? "own" : "Own";
}

std::expected<Value, std::string> instance_object(const Instance& instance, bool selected, bool lower_kind) {
  auto home = path_json(instance.home);
  if (!home) return home;
  Value out = Value::object();
  out["id"] = instance.id;
  out["name"] = instance.name;
  out["kind"] = std::string(kind_name(instance.kind, lower_kind));
  out["home"] = std::move(*home);
  out["icon"] = instance.icon ? variant_json(instance.icon->choice, instance.icon->text) : Value(nullptr);
  out["group"] = optional_text_json(instance.group);
  out["selected"] = selected;
  out["version"] = optional_text_json(instance.version);
  out["version_label"] = instance.version ? optional_text_json(instance.version_label) : Value(nullptr);
  out["java"] = instance.java ? *instance.java : Value(nullptr);
  out["played_secs"] = instance.played_secs;
  out["last_played_ms"] = instance.last_played_ms ? Value(*instance.last_played_ms) : Value(nullptr);
  return out;
}

}  // namespace

std::expected<Value, std::string> instance_json(const Instance& instance, bool selected) {
  return instance_object(instance, selected, true);
}

std::expected<Value, std::string> instances_json(std::span<const Instance> instances, std::string_view selected_id) {
  return list_json(instances, [&](const Instance& instance) {
    return instance_object(instance, selected_id == instance.id, false);
  });
}

std::expected<Value, std::string> data_pack_json(const DataPack& pack) {
  if (auto path = path_json(pack.path); !path) return path;
  return json::encode(pack);
}

std::expected<Value, std::string> datapacks_json(std::span<const DataPack> packs) {
  return list_json(packs, data_pack_json);
}

std::expected<Value, std::string> pack_json(const Pack& pack) {
  if (auto path = path_json(pack.path); !path) return path;
  return json::encode(pack);
}

std::expected<Value, std::string> packs_json(std::span<const Pack> packs) { return list_json(packs, pack_json); }

Value server_entry_json(const ServerEntry& entry) { return json::encode(entry); }

Value multiplayer_json(std::span<const ServerEntry> entries) {
  Value out = Value::array();
  for (const auto& entry : entries) out.push_back(server_entry_json(entry));
  return out;
}

Value optional_text_json(const std::optional<std::string>& text) { return text ? Value(*text) : Value(nullptr); }

Value texts_json(std::span<const std::string> texts) {
  Value out = Value::array();
  for (const auto& text : texts) out.push_back(text);
  return out;
}

Value numbers_json(std::span<const float> numbers) {
  Value out = Value::array();
  for (float number : numbers) out.push_back(std::isfinite(number) ? Value(number) : Value(nullptr));
  return out;
}

Value text_map_json(const std::map<std::string, std::string>& map) {
  Value out = Value::object();
  for (const auto& [key, value] : map) out[key] = value;
  return out;
}

Value count_map_json(const std::map<std::string, std::uint64_t>& map) {
  Value out = Value::object();
  for (const auto& [key, value] : map) out[key] = value;
  return out;
}

Value variant_json(std::string_view name, std::string_view text) {
  Value out = Value::object();
  out[std::string(name)] = text;
  return out;
}

Value account_status_json(const account::SignInStatus& status) {
  const char* state = "retry";
  switch (status.kind) {
    case account::SignInKind::Ready: state = "ready"; break;
    case account::SignInKind::NeedsRefresh: state = "needs_refresh"; break;
    case account::SignInKind::SignInAgain: state = "sign_in_required"; break;
    case account::SignInKind::Failed: state = "retry"; break;
  }
  Value out = Value::object();
  out["state"] = state;
  out["expires_at"] = status.has_saved_sign_in ? Value(status.expires_at) : Value(nullptr);
  out["message"] = status.message;
  return out;
}

Value accounts_json(std::span<const AccountEntry> accounts) {
  Value out = Value::array();
  for (const auto& entry : accounts) {
    Value item = Value::object();
    item["name"] = entry.name;
    item["uuid"] = entry.uuid;
    item["selected"] = entry.selected;
    item["authentication"] = account_status_json(entry.authentication);
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace corvane::cli_json
