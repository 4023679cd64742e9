#include "multiplayer/server_list.hpp"

#include <fmt/format.h>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"

namespace corvane::server_list {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t file_limit = 33'554'432;

std::optional<std::string> text_at(const nbt::Compound& c, std::u16string_view key) {
  const auto* value = c.find(key);
  if (!value) return std::nullopt;
  const auto* units = value->as<nbt::Units>();
  if (!units) return std::nullopt;
  return nbt::to_text(*units);
}

bool base64_reads(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    const bool padding = c == '=' && i + 2 >= text.size();
    if (!letter && !padding) return false;
  }
  return true;
}

bool flag_at(const nbt::Compound& c, std::u16string_view key) {
  const auto* value = c.find(key);
  if (!value) return false;
  if (const auto* b = value->as<std::int8_t>()) return *b != 0;
  return false;
}

}  // namespace

fs::path servers_file(const fs::path& game_folder) { return game_folder / "servers.dat"; }

ServerList load_or_empty(const fs::path& game_folder) {
  ServerList list;
  list.root.value = nbt::Compound();
  auto bytes = files::read_raw(servers_file(game_folder), file_limit);
  if (!bytes) return list;
  auto read = nbt::read_root(*bytes, nbt::standard_limits);
  if (!read || !read->root.value.is<nbt::Compound>()) return list;
  list.root = std::move(read->root);
  const auto* servers = list.root.value.get("servers");
  if (!servers) return list;
  const auto* items = servers->as<nbt::List>();
  if (!items) return list;
  for (const auto& item : *items) {
    const auto* c = item.as<nbt::Compound>();
    if (!c) continue;
    ServerListEntry entry;
    entry.name = text_at(*c, u"name").value_or("");
    entry.address = text_at(*c, u"ip").value_or("");
    entry.icon = base64_reads(text_at(*c, u"icon").value_or(""));
    entry.hidden = flag_at(*c, u"hidden");
    entry.tags = *c;
    list.entries.push_back(std::move(entry));
  }
  return list;
}

std::expected<std::size_t, std::string> find_entry(const ServerList& list, std::string_view text) {
  const auto wanted = text::trim(text);
  if (auto n = text::parse_u64(wanted); n && *n >= 1) return static_cast<std::size_t>(*n);
  const auto lower = text::ascii_lower(wanted);
  for (std::size_t i = 0; i < list.entries.size(); ++i)
    if (text::ascii_lower(list.entries[i].name) == lower) return i + 1;
  for (std::size_t i = 0; i < list.entries.size(); ++i)
    if (text::ascii_lower(list.entries[i].address) == lower) return i + 1;
  return std::unexpected(fmt::format("No server {} in the list", wanted));
}

std::expected<void, std::string> add_entry(ServerList& list, const std::optional<std::string>& name,
                                           std::string_view address) {
  const auto ip = std::string(text::trim(address));
  if (ip.empty()) return std::unexpected(std::string("A server needs an address."));
  std::string shown = name ? std::string(text::trim(*name)) : std::string();
  if (shown.empty()) shown = "Minecraft Server";
  ServerListEntry entry;
  entry.name = shown;
  entry.address = ip;
  entry.tags.insert_or_assign(u"name", nbt::to_units(shown));
  entry.tags.insert_or_assign(u"ip", nbt::to_units(ip));
  std::size_t at = list.entries.size();
  while (at > 0 && list.entries[at - 1].hidden) --at;
  list.entries.insert(list.entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return {};
}

std::expected<ServerListEntry, std::string> remove_entry(ServerList& list, std::size_t position) {
  if (position < 1 || position > list.entries.size())
    return std::unexpected(fmt::format("There is no server {}.", position));
  auto it = list.entries.begin() + static_cast<std::ptrdiff_t>(position - 1);
  ServerListEntry entry = std::move(*it);
  list.entries.erase(it);
  return entry;
}

std::expected<void, std::string> save(const ServerList& list, const fs::path& game_folder) {
  auto failed = [](std::string_view error) {
    return std::unexpected(fmt::format("Could not save the server list: {}", error));
  };
  nbt::NbtRoot root = list.root;
  if (!root.value.is<nbt::Compound>()) root.value = nbt::Compound();
  nbt::List servers;
  for (const auto& entry : list.entries) servers.push_back(entry.tags);
  root.value.as<nbt::Compound>()->insert_or_assign(u"servers", std::move(servers));
  auto bytes = nbt::write_root(root, nbt::standard_limits);
  if (!bytes) return failed(nbt::to_string(bytes.error()));
  std::error_code ec;
  fs::create_directories(game_folder, ec);
  if (ec) return failed(fmt::format("{}: {}", game_folder.string(), ec.message()));
  const fs::path file = servers_file(game_folder);
  // The old list is kept by a copy, so servers.dat itself is never missing.
  auto old = files::read_raw(file, file_limit);
  if (old) {
    if (auto kept = files::write_atomic(game_folder / "servers.dat_old", *old); !kept) return failed(kept.error());
  } else if (!old.error().missing()) {
    return failed(fmt::format("{}: {}", file.string(), old.error().reason));
  }
  files::WriteOptions options;
  options.temp_name = "servers.dat_new";
  if (auto written = files::write_atomic(file, *bytes, options); !written) return failed(written.error());
  return {};
}

}  // namespace corvane::server_list
