// Files written by the game's own encoder (Java's DataOutputStream): a gzip-compressed
// level.dat and a servers.dat with entries in the game's (unsorted) order, the same
// trees with entries sorted by name, and modified UTF-8 cases from writeUTF.

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <optional>

#include "corvane/core/nbt.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::nbt {
namespace {

std::string fixture(const char* name) { return test::read_file(std::filesystem::path(CORVANE_TEST_DATA_DIR) / name); }

// Removes the gzip layer, refusing output beyond `cap` bytes.
std::optional<std::string> gunzip(std::string_view in, std::size_t cap) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buffer[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(buffer, sizeof buffer - z.avail_out);
    if (out.size() > cap) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END || out.size() > cap) return std::nullopt;
  return out;
}

std::string text_of(const NbtValue* v) {
  EXPECT_NE(v, nullptr);
  EXPECT_TRUE(v && v->is<Units>());
  return v && v->is<Units>() ? to_text(*v->as<Units>()) : std::string();
}

TEST(NbtFiles, LevelDat) {
  auto nbt = gunzip(fixture("level.dat"), standard_limits.bytes);
  ASSERT_TRUE(nbt);
  auto read = read_root(*nbt, standard_limits);
  ASSERT_TRUE(read) << to_string(read.error());
  EXPECT_EQ(read->consumed, nbt->size());
  const NbtValue* data = read->root.value.get("Data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(text_of(data->get("LevelName")), std::string("Corvane \xC3\xA9\xE2\x82\xAC \xF0\x9F\x8C\x8D \0 world", 26));
  EXPECT_EQ(*data->get("DataVersion"), NbtValue(std::int32_t{3465}));
  EXPECT_EQ(*data->get("LastPlayed"), NbtValue(std::int64_t{1765987654321}));
  EXPECT_EQ(text_of(data->get("Version")->get("Name")), "1.20.1");
  EXPECT_EQ(*data->get("WorldGenSettings")->get("seed"), NbtValue(std::int64_t{-4172144997902289642}));
  EXPECT_EQ(*data->get("BorderSize"), NbtValue(5.9999968E7));
  EXPECT_EQ(*data->get("Heights"),
            NbtValue(LongArray{std::numeric_limits<std::int64_t>::min(), -1, 0, std::numeric_limits<std::int64_t>::max(),
                               0x0102030405060708}));
  EXPECT_EQ(*data->get("WanderingTraderId"), NbtValue(IntArray{-1525389376, 1209813583, -1581040264, 1917357046}));
  EXPECT_EQ(*data->get("Icon"), NbtValue(ByteArray{-119, 80, 78, 71, 13, 10, 26, 10, 0, -1}));
  EXPECT_EQ(*data->get("Player")->get("Pos"), NbtValue(List{128.5, 64.0, -31.5}));
  EXPECT_EQ(*data->get("Player")->get("Rotation"), NbtValue(List{90.0f, -12.5f}));
  EXPECT_TRUE(data->get("ScheduledEvents")->as<List>()->empty());
  EXPECT_EQ(data->get("GameRules")->as<Compound>()->size(), 10u);
  const auto& inventory = *data->get("Player")->get("Inventory")->as<List>();
  ASSERT_EQ(inventory.size(), 2u);
  EXPECT_EQ(*inventory[0].get("tag")->get("Damage"), NbtValue(std::int32_t{12}));

  // Written back: the game's encoder gives the same bytes once entries are in name order
  // and empty Lists have no element type.
  auto bytes = write_root(read->root, standard_limits);
  ASSERT_TRUE(bytes) << to_string(bytes.error());
  EXPECT_EQ(*bytes, fixture("level-sorted.nbt"));
}

TEST(NbtFiles, GunzipRefusesOutputPastTheCap) {
  const auto compressed = fixture("level.dat");
  EXPECT_FALSE(gunzip(compressed, 1000));
  EXPECT_FALSE(gunzip(compressed.substr(0, compressed.size() / 2), standard_limits.bytes));
}

TEST(NbtFiles, ServersDat) {
  const auto file = fixture("servers.dat");
  auto read = read_root(file, standard_limits);
  ASSERT_TRUE(read) << to_string(read.error());
  EXPECT_EQ(read->consumed, file.size());
  const auto& servers = *read->root.value.get("servers")->as<List>();
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(text_of(servers[0].get("ip")), "play.example.org:25565");
  EXPECT_EQ(text_of(servers[0].get("icon")).size(), 3000u);
  EXPECT_EQ(*servers[0].get("acceptTextures"), NbtValue(std::int8_t{1}));
  EXPECT_EQ(text_of(servers[1].get("name")), "Caf\xC3\xA9 \xC3\xBC" "ber \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80");
  // An unpaired surrogate and U+0000 survive as units.
  const Units odd = {u'o', u'd', u'd', u' ', static_cast<char16_t>(0xD800), u' ', u'h', u'a', u'l', u'f',
                     u' ', u'\0', u' ', u'n', u'u', u'l'};
  EXPECT_EQ(*servers[2].get("name"), NbtValue(odd));

  auto bytes = write_root(read->root, standard_limits);
  ASSERT_TRUE(bytes) << to_string(bytes.error());
  EXPECT_EQ(*bytes, fixture("servers-sorted.nbt"));
}

TEST(NbtFiles, ModifiedUtf8AgreesWithWriteUtf) {
  const auto cases = fixture("modified-utf8.bin");
  std::size_t at = 0;
  auto u16 = [&] {
    const auto v = static_cast<std::uint16_t>((static_cast<unsigned char>(cases[at]) << 8) |
                                              static_cast<unsigned char>(cases[at + 1]));
    at += 2;
    return v;
  };
  int seen = 0;
  while (at < cases.size()) {
    Units units(u16(), u'\0');
    for (auto& u : units) u = static_cast<char16_t>(u16());
    const std::size_t utf_start = at;
    const std::size_t length = u16();
    const std::string_view encoded(cases.data() + at, length);
    at += length;
    EXPECT_EQ(decode_modified_utf8(encoded), units) << "case " << seen;
    auto bytes = write_root(NbtRoot{{}, units}, standard_limits);
    ASSERT_TRUE(bytes) << to_string(bytes.error());
    EXPECT_EQ(*bytes, std::string("\x08\0\0", 3) + cases.substr(utf_start, 2 + length)) << "case " << seen;
    ++seen;
  }
  EXPECT_EQ(at, cases.size());
  EXPECT_GT(seen, 10);
}

}  // namespace
}  // namespace corvane::nbt
