#include "java_launch/arguments.hpp"

#include <fmt/format.h>

#include "corvane/base/text.hpp"
#include "mojang/mojang.hpp"

namespace corvane::java_launch {

namespace fs = std::filesystem;

namespace {

const Record* member(const Record& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string path_text(const fs::path& path) { return text::lossy_utf8(path.native()); }

// Whether an item of "arguments"."game" is guarded by a rule that names the feature.
bool names_feature(const Record* game, std::string_view feature) {
  if (!game || !game->is_array()) return false;
  for (const auto& item : *game) {
    const Record* rules = member(item, "rules");
    if (!rules || !rules->is_array()) continue;
    for (const auto& rule : *rules) {
      const Record* features = member(rule, "features");
      if (features && features->is_object() && features->contains(feature)) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> collect_arguments(const Record& arguments, std::string_view os,
                                           std::span<const std::string> features) {
  std::vector<std::string> out;
  if (!arguments.is_array()) return out;
  for (const auto& item : arguments) {
    if (item.is_string()) {
      out.push_back(item.get<std::string>());
      continue;
    }
    if (!item.is_object()) continue;
    const Record* rules = member(item, "rules");
    const Record* value = member(item, "value");
    // An object without both cannot be judged: it is left out.
    if (!rules || !value || !rules_allow(*rules, os, features)) continue;
    if (value->is_string()) {
      out.push_back(value->get<std::string>());
    } else if (value->is_array()) {
      for (const auto& v : *value)
        if (v.is_string()) out.push_back(v.get<std::string>());
    }
  }
  return out;
}

std::string substitute_placeholders(std::string_view text, const Placeholders& table) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto open = text.find("${", at);
    if (open == std::string_view::npos) break;
    const auto close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    const std::string name(text.substr(open + 2, close - open - 2));
    if (auto it = table.find(name); it != table.end()) {
      out += it->second;
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    at = close + 1;
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

ServerAddress split_server_address(std::string_view server) {
  const ServerAddress whole{std::string(server), 25565};
  const auto last = server.rfind(':');
  if (last == std::string_view::npos) return whole;
  if (server.substr(0, last).find(':') != std::string_view::npos && (last == 0 || server[last - 1] != ']'))
    return whole;
  std::string_view port = server.substr(last + 1);
  if (port.starts_with('+')) port.remove_prefix(1);
  if (port.empty() || port.starts_with('+') || port.starts_with('-')) return whole;
  auto number = text::parse_u64(port);
  if (!number || *number > 65535) return whole;
  std::string_view host = server.substr(0, last);
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  return {std::string(host), static_cast<std::uint16_t>(*number)};
}

std::expected<launch::Command, std::string> build_arguments(const Record& record, const LaunchInputs& inputs) {
  const Record* id = member(record, "id");
  if (!id || !id->is_string()) return std::unexpected("The version file has no id");
  const Record* main_class = member(record, "mainClass");
  if (!main_class || !main_class->is_string()) return std::unexpected("The version file has no mainClass");

  auto entries = class_path(record, inputs.game_root, inputs.os);
  if (!entries) return std::unexpected(entries.error());
  if (auto natives = extract_natives(record, inputs.game_root, inputs.os, inputs.natives_folder); !natives)
    return std::unexpected(natives.error());
  auto game_assets = prepare_assets(record, inputs.game_root, inputs.game_folder);
  if (!game_assets) return std::unexpected(game_assets.error());

  const auto& session = inputs.session;
  std::string joined;
  for (const auto& entry : *entries) {
    if (!joined.empty()) joined += ':';
    joined += path_text(entry);
  }
  const Record* type = member(record, "type");
  Placeholders table{
      {"auth_player_name", session.name},
      {"auth_uuid", session.uuid},
      {"auth_access_token", session.access_token},
      {"auth_session", fmt::format("token:{}:{}", session.access_token, session.uuid)},
      {"auth_xuid", session.xuid},
      {"clientid", ""},
      {"user_type", "msa"},
      {"user_properties", "{}"},
      {"version_name", id->get<std::string>()},
      {"version_type", type && type->is_string() ? type->get<std::string>() : "release"},
      {"game_directory", path_text(inputs.game_folder)},
      {"assets_root", path_text(inputs.game_root / "assets")},
      {"game_assets", path_text(*game_assets)},
      {"assets_index_name", asset_index_id(record)},
      {"natives_directory", path_text(inputs.natives_folder)},
      {"library_directory", path_text(inputs.game_root / "libraries")},
      {"classpath_separator", ":"},
      {"classpath", joined},
      {"launcher_name", "corvane-launcher"},
      {"resolution_width", inputs.window ? std::to_string(inputs.window->first) : ""},
      {"resolution_height", inputs.window ? std::to_string(inputs.window->second) : ""},
      {"quickPlayMultiplayer", inputs.server.value_or("")},
      {"launcher_version", std::string(launcher_version)},
  };

  std::vector<std::string> jvm{fmt::format("-Xmx{}M", inputs.memory_mb), "-Dlog4j2.formatMsgNoLookups=true"};
  const Record* logging = member(record, "logging");
  const Record* client = logging ? member(*logging, "client") : nullptr;
  const Record* argument = client ? member(*client, "argument") : nullptr;
  const Record* file = client ? member(*client, "file") : nullptr;
  const Record* file_id = file ? member(*file, "id") : nullptr;
  if (argument && argument->is_string() && file_id && file_id->is_string()) {
    auto checked = mojang::checked_relative_path(file_id->get<std::string>());
    if (!checked) return std::unexpected(checked.error());
    const std::string config = path_text(inputs.game_root / "assets" / "log_configs" / *checked);
    std::string word = argument->get<std::string>();
    for (auto at = word.find("${path}"); at != std::string::npos; at = word.find("${path}", at + config.size()))
      word.replace(at, 7, config);
    jvm.push_back(std::move(word));
  }

  std::vector<std::string> version_jvm, version_game;
  if (const Record* old = member(record, "minecraftArguments"); old && old->is_string()) {
    version_jvm = {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"};
    version_game = text::white_space_words(old->get<std::string>());
  }
  std::vector<std::string> features;
  if (inputs.window) features.emplace_back("has_custom_resolution");
  if (inputs.server) features.emplace_back("is_quick_play_multiplayer");
  const Record* arguments = member(record, "arguments");
  const Record* game = arguments ? member(*arguments, "game") : nullptr;
  if (const Record* jvm_items = arguments ? member(*arguments, "jvm") : nullptr) {
    for (auto& word : collect_arguments(*jvm_items, inputs.os, features)) version_jvm.push_back(std::move(word));
  }
  if (game) {
    for (auto& word : collect_arguments(*game, inputs.os, features)) version_game.push_back(std::move(word));
  }
  if (inputs.window && !names_feature(game, "has_custom_resolution")) {
    version_game.insert(version_game.end(), {"--width", std::to_string(inputs.window->first), "--height",
                                             std::to_string(inputs.window->second)});
  }
  if (inputs.server && !names_feature(game, "is_quick_play_multiplayer")) {
    auto address = split_server_address(*inputs.server);
    version_game.insert(version_game.end(), {"--server", address.host, "--port", std::to_string(address.port)});
  }

  launch::Command command;
  command.program = inputs.java;
  command.working_folder = inputs.game_folder;
  command.args = std::move(jvm);
  for (const auto& word : version_jvm) command.args.push_back(substitute_placeholders(word, table));
  for (const auto& word : inputs.extra_jvm_words) command.args.push_back(word);
  command.args.push_back(main_class->get<std::string>());
  for (const auto& word : version_game) command.args.push_back(substitute_placeholders(word, table));
  return command;
}

}  // namespace corvane::java_launch
