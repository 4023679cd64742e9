#include "worlds/worlds.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "corvane/base/text.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "worlds/white_space.hpp"
#include "worlds/worlds_page.hpp"

namespace corvane::worlds {

namespace fs = std::filesystem;

namespace {

// Byte, Int and Long count as numbers; a Short or anything else does not.
std::optional<std::int64_t> integer(const nbt::NbtValue* value) {
  if (!value) return std::nullopt;
  if (auto v = value->as<std::int8_t>()) return *v;
  if (auto v = value->as<std::int32_t>()) return *v;
  if (auto v = value->as<std::int64_t>()) return *v;
  return std::nullopt;
}

std::optional<std::string> string_of(const nbt::NbtValue* value) {
  if (!value) return std::nullopt;
  if (auto units = value->as<nbt::Units>()) return nbt::to_text(*units);
  return std::nullopt;
}

const nbt::NbtValue* at(const nbt::NbtValue* value, std::string_view key) { return value ? value->get(key) : nullptr; }

bool non_zero(const nbt::NbtValue* value) {
  auto v = integer(value);
  return v && *v != 0;
}

constexpr std::int64_t kLastMillisecondOf9999 = 253'402'300'799'999;

std::string game_mode(const nbt::NbtValue* data) {
  // The newer place of the flag decides when it is set; the older one otherwise.
  if (non_zero(at(at(data, "difficulty_settings"), "hardcore")) || non_zero(at(data, "hardcore"))) return "Hardcore";
  switch (integer(at(data, "GameType")).value_or(0)) {
    case 1: return "Creative";
    case 2: return "Adventure";
    case 3: return "Spectator";
    default: return "Survival";
  }
}

std::vector<std::string> mod_ids(const nbt::NbtValue* root) {
  std::vector<std::string> mods;
  for (auto [outer, inner] : {std::pair{"fml", "LoadingModList"}, std::pair{"corvane", "ContentModList"}}) {
    if (auto list = at(at(root, outer), inner); list && list->as<nbt::List>()) {
      auto ids = collect_mod_ids(*list->as<nbt::List>());
      mods.insert(mods.end(), ids.begin(), ids.end());
    }
  }
  return mods;
}

}  // namespace

std::vector<std::string> collect_mod_ids(const nbt::List& list) {
  std::vector<std::string> ids;
  for (const auto& element : list) {
    auto id = string_of(element.get("ModId"));
    if (id && !id->empty()) ids.push_back(std::move(*id));
  }
  return ids;
}

std::uint64_t folder_size(const fs::path& folder) {
  auto root = platform::open_folder(folder, false);
  if (!root) return 0;
  std::uint64_t total = 0;
  // Relative paths rather than open handles, so a wide tree does not use up descriptors.
  std::vector<fs::path> pending{fs::path()};
  while (!pending.empty()) {
    fs::path relative = std::move(pending.back());
    pending.pop_back();
    auto dir = platform::open_folder_at(root->get(), relative);
    if (!dir) continue;
    auto names = platform::list_names(dir->get());
    if (!names) continue;
    for (const auto& name : *names) {
      struct stat st;
      if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        pending.push_back(relative / name);
      } else {
        total += static_cast<std::uint64_t>(st.st_size);
      }
    }
  }
  return total;
}

std::optional<WorldSummary> read_world_summary(const fs::path& folder) {
  const fs::path level = folder / "level.dat";
  struct stat st;
  if (::stat(level.c_str(), &st) != 0) return std::nullopt;
  fs::path trimmed = folder;
  while (!trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
  if (!trimmed.has_filename()) return std::nullopt;

  WorldSummary world;
  world.folder_name = text::lossy_utf8(trimmed.filename().string());
  world.path = folder;
  auto root = worlds_page::read_level_dat(level);
  const nbt::NbtValue* root_value = root ? &*root : nullptr;
  const nbt::NbtValue* data = at(root_value, "Data");
  if (data && !data->as<nbt::Compound>()) data = nullptr;

  world.game_mode = game_mode(data);
  using Millis = std::chrono::sys_time<std::chrono::milliseconds>;
  const Millis modified(std::chrono::floor<std::chrono::milliseconds>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  auto played = integer(at(data, "LastPlayed"));
  world.last_played = played && *played >= 1 && *played <= kLastMillisecondOf9999
                          ? Millis(std::chrono::milliseconds(*played))
                          : modified;
  struct stat icon;
  // A link is no icon: the icon read never follows one either.
  if (::lstat((folder / "icon.png").c_str(), &icon) == 0 && S_ISREG(icon.st_mode))
    world.icon_path = folder / "icon.png";
  world.mods = mod_ids(root_value);
  auto name = string_of(at(data, "LevelName"));
  world.name = name && !trim_white_space(*name).empty() ? *name : world.folder_name;
  world.version_name = string_of(at(at(data, "Version"), "Name"));
  world.size = folder_size(folder);
  return world;
}

}  // namespace corvane::worlds
