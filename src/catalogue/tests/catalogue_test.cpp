// The catalogue index load against a local HTTPS registry: what is kept on disk, what is used
// offline, the ten-minute cache and the digest the mirror catalogue pins.

#include "catalogue/catalogue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "corvane/base/clock.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::catalogue {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view served_index = R"({"schema":1,"generated":"served"})";
constexpr std::string_view kept_index = R"({"schema":1,"generated":"kept"})";
constexpr const char* index_path = "/corvane-mods/index.json";

class IndexLoad : public test::HomeTest {
 protected:
  ManualClock manual;
  ScopedClock scoped{manual};
  test::TestServer registry{test::TestServer::Scheme::https};
  test::ScopedEnv no_mirror{"CORVANE_RELEASE_MIRROR", ""};
  test::ScopedEnv location{"CORVANE_MOD_INDEX", registry.url(index_path)};

  void SetUp() override {
    forget_cached_index();
    registry.add_file(index_path, std::string(served_index), test::ETag::none, "application/json");
  }
  void TearDown() override { forget_cached_index(); }
  fs::path main_copy() const { return home.game_home() / "mod-browser" / "corvane-index.json"; }
  fs::path mirror_copy() const { return home.game_home() / "mod-browser" / "corvane-index.mirror.json"; }
  void go_offline() { registry.set_standing_fault(index_path, test::Fault{.status = 503}); }
};

TEST_F(IndexLoad, TheBackgroundRefreshKeepsTheFetchedBytesAndDropsTheMirrorCopy) {
  write_file(main_copy(), std::string(kept_index));
  write_file(mirror_copy(), std::string(kept_index));
  refresh_catalogue_in_background(home.game_home());
  EXPECT_EQ(read_file(main_copy()), served_index) << "kept exactly as received";
  EXPECT_FALSE(fs::exists(mirror_copy()));
  for (const auto& entry : fs::directory_iterator(main_copy().parent_path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << "no temporary file stays";
  }
}

TEST_F(IndexLoad, OfflineTheKeptCopyIsUsedAndStaysAsItWas) {
  write_file(main_copy(), std::string(kept_index));
  go_offline();
  refresh_catalogue_in_background(home.game_home());
  EXPECT_EQ(read_file(main_copy()), kept_index);

  forget_cached_index();
  auto index = load_current_index();
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ((*index)->generated, "kept");

  forget_cached_index();
  write_file(main_copy(), R"({"schema":1,"projects":3})");
  auto broken = load_current_index();
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "The mod registry answered 503.") << "the fetch's failure, not the copy's";
  EXPECT_EQ(read_file(main_copy()), R"({"schema":1,"projects":3})");
}

TEST_F(IndexLoad, ALoadedIndexIsReusedForTenMinutes) {
  auto first = load_current_index();
  ASSERT_TRUE(first) << first.error();
  manual.advance(std::chrono::seconds(599));
  auto second = load_current_index();
  ASSERT_TRUE(second);
  EXPECT_EQ(first->get(), second->get()) << "the same shared index";
  EXPECT_EQ(registry.requests(index_path), 1u);
  manual.advance(std::chrono::seconds(1));
  ASSERT_TRUE(load_current_index());
  EXPECT_EQ(registry.requests(index_path), 2u);
}

TEST_F(IndexLoad, FailuresAreSentencesAndWriteNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  };
  test::TempDir elsewhere;
  const std::string missing = (elsewhere.path() / "index.json").string();
  std::unique_ptr<test::ScopedEnv> local;
  const Case cases[] = {
      {"404 without a mirror copy", [&] { registry.remove(index_path); }, "The mod registry answered 404."},
      {"a newer schema", [&] { registry.add_file(index_path, R"({"schema":2,"projects":"later"})", test::ETag::none); },
       "the mod index is schema 2; this build reads 1: update Corvane"},
      {"not an index", [&] { registry.add_file(index_path, "[]", test::ETag::none); }, "not a mod index: "},
      {"a local location that is missing",
       [&] { local = std::make_unique<test::ScopedEnv>("CORVANE_MOD_INDEX", missing); }, missing + ": "},
      {"nobody listening",
       [&] {
         auto gone = std::make_unique<test::TestServer>(test::TestServer::Scheme::https);
         local = std::make_unique<test::ScopedEnv>("CORVANE_MOD_INDEX", gone->url(index_path));
       },
       "The mod registry can't be reached: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forget_cached_index();
    registry.add_file(index_path, std::string(served_index), test::ETag::none);
    local.reset();
    c.arrange();
    auto index = load_current_index();
    ASSERT_FALSE(index);
    EXPECT_THAT(index.error(), StartsWith(c.error));
    EXPECT_FALSE(fs::exists(main_copy()));
  }
}

TEST_F(IndexLoad, APinnedDigestTakesOnlyTheIndexItNames) {
  write_file(main_copy(), std::string(kept_index));
  auto pinned = load_index(Mirror{digest::sha256_hex(kept_index)});
  ASSERT_TRUE(pinned) << pinned.error();
  EXPECT_EQ((*pinned)->generated, "kept") << "the served index is another one";
  EXPECT_EQ(read_file(main_copy()), kept_index) << "and it is not kept";

  auto unknown = load_index(Mirror{std::string(64, 'e')});
  ASSERT_FALSE(unknown);
  EXPECT_THAT(unknown.error(), HasSubstr("isn't available (another index was read)"));

  auto failed = load_index(Failed{"the signature is wrong", false});
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), HasSubstr("can't be read now (the signature is wrong)"));
  EXPECT_EQ(registry.requests(index_path), 2u) << "a failed catalogue asks nothing";
}

TEST(IndexLocation, OnlyHttpsInLowerCaseIsRemote) {
  EXPECT_TRUE(is_remote("https://example.org/index.json"));
  for (const char* local :
       {"HTTPS://example.org/index.json", "http://example.org/index.json", "/srv/index.json", "https:/"}) {
    EXPECT_FALSE(is_remote(local)) << local;
  }
  test::ScopedEnv empty("CORVANE_MOD_INDEX", "");
  EXPECT_EQ(index_url(), "https://corvane.github.io/corvane-mods/index.json");
}

}  // namespace
}  // namespace corvane::catalogue
