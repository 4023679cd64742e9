#include "worlds/worlds_page.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/core/gzip.hpp"

namespace corvane::worlds_page {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLevelDatCap = 33'554'432;
constexpr std::size_t kInflatedCap = 67'108'864;
constexpr std::uint64_t kIconCap = 4'194'304;
constexpr std::uint32_t kLargestSide = 4096;
constexpr std::uint64_t kPictureMemory = 67'108'864;

std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// A PNG whose header promises a picture that may be decoded within the caps.
bool acceptable_png(std::string_view bytes) {
  static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.size() < 33 || bytes.substr(0, 8) != signature) return false;
  if (big_endian_u32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") return false;
  std::uint64_t width = big_endian_u32(bytes, 16), height = big_endian_u32(bytes, 20);
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return false;
  return width * height * 4 <= kPictureMemory;
}

}  // namespace

std::optional<nbt::NbtValue> read_level_dat(const fs::path& level_dat) {
  auto bytes = files::read_raw(level_dat, kLevelDatCap);
  if (!bytes) return std::nullopt;
  return parse_level_dat(*bytes);
}

std::optional<nbt::NbtValue> parse_level_dat(std::string_view bytes) {
  if (bytes.size() > kLevelDatCap) return std::nullopt;
  auto inflated = gzip::decompress(bytes, kInflatedCap);
  std::string_view data = inflated ? std::string_view(*inflated) : bytes;
  auto read = nbt::read_root(data, nbt::standard_limits);
  if (!read) return std::nullopt;
  return std::move(read->root.value);
}

std::vector<WorldSummary> list_worlds(const fs::path& game_folder) {
  std::vector<WorldSummary> worlds;
  std::error_code ec;
  fs::directory_iterator it(game_folder / "saves", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (auto world = worlds::read_world_summary(it->path())) worlds.push_back(std::move(*world));
  }
  std::stable_sort(worlds.begin(), worlds.end(),
                   [](const WorldSummary& a, const WorldSummary& b) { return a.last_played > b.last_played; });
  return worlds;
}

std::expected<WorldSummary, std::string> find_world(const fs::path& game_folder, std::string_view name) {
  auto worlds = list_worlds(game_folder);
  for (auto& world : worlds)
    if (world.folder_name == name) return std::move(world);
  const std::string wanted = text::ascii_lower(name);
  for (auto& world : worlds)
    if (text::ascii_lower(world.name) == wanted) return std::move(world);
  return std::unexpected(fmt::format("No world {} in {}", name, (game_folder / "saves").string()));
}

std::optional<std::string> read_world_icon(const fs::path& world_folder) {
  auto folder = platform::open_folder(world_folder, false);
  if (!folder) return std::nullopt;
  // Never through a link, and without blocking on a FIFO.
  auto file = platform::open_file_at(folder->get(), "icon.png", O_RDONLY | O_NONBLOCK);
  if (!file) return std::nullopt;
  struct stat st;
  if (::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kIconCap)
    return std::nullopt;
  std::string bytes;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(file->get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kIconCap) return std::nullopt;  // grew while being read
  }
  if (!acceptable_png(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace corvane::worlds_page
