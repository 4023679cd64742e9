#include "cli/cli_json.hpp"

#include <cmath>

#include "corvane/base/text.hpp"

namespace corvane::cli_json {

namespace {

std::string_view kind_text(VersionKind kind) {
  switch (kind) {
    case VersionKind::release: return "release";
    case VersionKind::snapshot: return "snapshot";
    case VersionKind::old_beta: return "old_beta";
    case VersionKind::old_alpha: return "old_alpha";
  }
  return "release";
}

}  // namespace

std::expected<Value, std::string> path_json(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!text::valid_utf8(text)) return std::unexpected("path contains invalid UTF-8 characters");
  return Value(text);
}

std::expected<Value, std::string> paths_json(std::span<const std::filesystem::path> paths) {
  Value out = Value::array();
  for (const auto& path : paths) {
    auto value = path_json(path);
    if (!value) return value;
    out.push_back(std::move(*value));
  }
  return out;
}

Value version_json(const Version& version) {
  Value out = Value::object();
  out["id"] = version.id;
  out["kind"] = kind_text(version.kind);
  out["url"] = version.url;
  out["sha1"] = version.sha1;
  out["released"] = version.released;
  return out;
}

Value versions_json(std::span<const Version> versions) {
  Value out = Value::array();
  for (const auto& version : versions) out.push_back(version_json(version));
  return out;
}

std::expected<Value, std::string> runtime_json(const Runtime& runtime) {
  auto home = path_json(runtime.home);
  if (!home) return home;
  Value out = Value::object();
  out["home"] = std::move(*home);
  out["version"] = runtime.version;
  out["major"] = runtime.major;
  out["source"] = runtime.source == RuntimeSource::mojang ? "mojang" : "installed";
  return out;
}

std::expected<Value, std::string> runtimes_json(std::span<const Runtime> runtimes) {
  Value out = Value::array();
  for (const auto& runtime : runtimes) {
    auto value = runtime_json(runtime);
    if (!value) return value;
    out.push_back(std::move(*value));
  }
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

}  // namespace corvane::cli_json
