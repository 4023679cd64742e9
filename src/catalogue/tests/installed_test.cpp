// The catalogue mods of a game folder, read from its `mod-browser.json`.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "catalogue/catalogue.hpp"
#include "catalogue/installed.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::catalogue {
namespace {

namespace fs = std::filesystem;

TEST(CatalogueId, FromTheFileOfAnEntry) {
  struct Case {
    const char* path;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"corvane-mods/alpha.cmod", "alpha"},
      {"corvane-mods/alpha", "alpha"},
      {"corvane-mods/a/b.cmod", "a/b"},
      {"corvane-native-mods/beta.cmod", "beta"},
      {"corvane-native-mods/beta", std::nullopt},
      {"Corvane-mods/alpha.cmod", std::nullopt},
      {"corvane-mods", std::nullopt},
      {"corvane-native-modsX/beta.cmod", std::nullopt},
      {"mods/alpha.jar", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(catalogue_id_from_path(c.path), c.id) << c.path;
}

std::string entry(std::string_view source, std::string_view project, std::string_view file, std::string_view checksum,
                  std::string_view extra = "") {
  return fmt::format(R"({{"source":"{}","project":"{}","slug":"{}","title":"{} title","kind":"mod","version":"v1",)"
                     R"("number":"1.0","file":"{}","checksum":"{}","page":"https://p"{}}})",
                     source, project, project, project, file, checksum, extra);
}

TEST(InstalledCatalogueMods, RegistryModsInOrderWithTheirTakedowns) {
  test::TempDir game;
  const std::string upper(64, 'A');
  const std::string lower(64, 'a');
  const std::vector<std::string> elements = {
      entry("corvane", "alpha", "corvane-mods/alpha.cmod", "SHA-256:" + upper),
      entry("modrinth", "sodium", "mods/sodium.jar", "SHA-512:00"),
      entry("corvane", "evil", "../evil.cmod", "SHA-256:00"),
      R"({"source":"corvane","project":"nopage"})",
      entry("corvane", "look", "resourcepacks/look.zip", "SHA-256:00"),
      entry("corvane", "beta", "corvane-native-mods/beta.cmod", "SHA-512:11", R"(,"note":"extra keys are read")"),
      entry("corvane", "gamma", "corvane-mods/gamma", "SHA-256:" + lower),
  };
  std::string list = "{\"entries\":[";
  for (std::size_t i = 0; i < elements.size(); ++i) list += (i ? "," : "") + elements[i];
  list += "]}";
  test::write_file(game.path() / "mod-browser.json", list);

  index::Index registry;
  registry.revoked = {{"alpha", lower, "malware", ""},
                      {"beta", std::nullopt, "licence", ""},
                      {"gamma", std::string(64, 'b'), "other file", ""}};
  testing::internal::CaptureStderr();
  auto mods = installed_catalogue_mods(registry, game.path());
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(mods) << mods.error();
  ASSERT_EQ(mods->size(), 3u);
  EXPECT_EQ((*mods)[0].id, "alpha");
  EXPECT_EQ((*mods)[0].taken_down, "malware") << "digests compare without letter case";
  EXPECT_EQ((*mods)[1].id, "beta");
  EXPECT_EQ((*mods)[1].sha256, "");
  EXPECT_EQ((*mods)[1].taken_down, "licence") << "a takedown without a digest covers every file";
  EXPECT_EQ((*mods)[2].id, "gamma");
  EXPECT_FALSE((*mods)[2].taken_down);
  EXPECT_EQ(err, "mod-browser.json: left out evil title, whose file ../evil.cmod isn't in a pack or mod folder\n");
}

TEST(InstalledCatalogueMods, AMissingOrMalformedListIsEmpty) {
  test::TempDir game;
  index::Index registry;
  for (const char* text : {"", "{\"entries\":3}", "{\"entries\":[]} x", "[[]]"}) {
    SCOPED_TRACE(text);
    if (*text) test::write_file(game.path() / "mod-browser.json", text);
    auto mods = installed_catalogue_mods(registry, game.path());
    ASSERT_TRUE(mods) << mods.error();
    EXPECT_TRUE(mods->empty());
  }
}

TEST(DataPackPage, OnlyModrinthEntriesGetTheSitesDataPackPage) {
  test::ScopedEnv site("CORVANE_MODRINTH_SITE_URL", "http://127.0.0.1:9/");
  struct Case {
    installed::SourceId source;
    const char* page;
  };
  const Case cases[] = {
      {installed::SourceId::modrinth, "http://127.0.0.1:9/datapack/AbC123"},
      {installed::SourceId::corvane, "https://mods.example/mods/terra"},
      {installed::SourceId::curse_forge, "https://mods.example/mods/terra"},
  };
  for (const auto& c : cases) {
    installed::Entry in;
    in.source = c.source;
    in.project = "AbC123";
    in.slug = "terra";
    in.kind = installed::Kind::data_pack;
    in.page = "https://mods.example/mods/terra";
    in.file = "datapacks/terra.zip";
    const auto out = data_pack_page(in);
    EXPECT_EQ(out.page, c.page);
    // Nothing but the page changes.
    EXPECT_EQ(out.project, in.project);
    EXPECT_EQ(out.slug, in.slug);
    EXPECT_EQ(out.file, in.file);
  }
}

}  // namespace
}  // namespace corvane::catalogue
