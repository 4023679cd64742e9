#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "corvane/test/temp_home.hpp"
#include "instances/identity.hpp"
#include "instances/make.hpp"

namespace corvane::instances {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Standard error of the calls made while it lives.
class CapturedErr {
 public:
  CapturedErr() { ::testing::internal::CaptureStderr(); }
  std::string text() { return ::testing::internal::GetCapturedStderr(); }
};

class Identity : public test::HomeTest {
 protected:
  Instance make(std::string_view name, const std::optional<std::string>& minecraft = {}) {
    return make_instance(home.game_home(), home.launcher_home(), name, std::nullopt, minecraft).value();
  }
};

TEST_F(Identity, StaysTheSameUntilTheFolderIsMadeAgain) {
  auto made = make("Survival");
  auto first = instance_id_marker("survival");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->id);
  EXPECT_EQ(read_file(made.folder / ".corvane-instance-id").size(), 16u);
  EXPECT_EQ(instance_id_marker("survival").value(), *first);

  test::TempDir trash;
  test::ScopedEnv plain_trash("CORVANE_LAUNCHER_TRASH", trash.path().string());
  ASSERT_TRUE(delete_instance_in(home.game_home(), home.launcher_home(), "Survival"));
  EXPECT_EQ(make("Survival").key, "survival");
  auto again = instance_id_marker("survival");
  ASSERT_TRUE(again && again->id);
  EXPECT_NE(again->id, first->id);
}

TEST_F(Identity, GameHomeJavaAndUnknownInstancesHaveNone) {
  make("Old", std::string("1.8.9"));
  for (std::string key : {"corvane", "old", "nothing"}) {
    auto ref = instance_id_marker(key);
    ASSERT_TRUE(ref) << ref.error();
    EXPECT_EQ(*ref, (IdentityRef{key, std::nullopt}));
  }
  EXPECT_FALSE(fs::exists(home.game_home() / ".corvane-instance-id"));
  EXPECT_FALSE(fs::exists(home.game_home() / "instances" / "old" / ".corvane-instance-id"));
}

TEST_F(Identity, AMarkerOfTheWrongLengthGivesNoneAndOneDiagnostic) {
  auto made = make("Survival");
  const auto marker = made.folder / ".corvane-instance-id";
  for (std::size_t length : {15u, 17u}) {
    write_file(marker, std::string(length, 'x'));
    EXPECT_EQ(read_id_marker(marker).error(), (ReadFailure{"invalid instance identity", true}));
    CapturedErr err;
    auto ref = instance_id_marker("survival");
    ASSERT_TRUE(ref) << ref.error();
    EXPECT_EQ(ref->id, std::nullopt);
    EXPECT_EQ(err.text(), marker.string() + ": invalid instance identity\n");
    EXPECT_EQ(read_file(marker).size(), length) << "a bad marker is left for the player to see";
  }
}

TEST_F(Identity, ProcessesThatAskAtOnceAgree) {
  test::TempDir dir;
  std::vector<std::optional<InstanceId>> ids(8);
  std::vector<std::thread> threads;
  for (auto& id : ids) threads.emplace_back([&] { id = folder_identity(dir.path()); });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(ids.front());
  for (const auto& id : ids) EXPECT_EQ(id, ids.front());
  // Only the marker remains: every losing temporary file is gone.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, ::testing::ElementsAre(".corvane-instance-id"));
}

TEST(WriteIcon, WritesWholeAndRemovesThroughTheCallersRemover) {
  test::TempDir dir;
  auto folder = dir.path() / "new" / "instance";
  std::vector<fs::path> removed;
  Remover remover = [&](const fs::path& path) -> std::expected<void, std::string> {
    removed.push_back(path);
    return std::unexpected(std::string("kept by the remover"));
  };
  EXPECT_TRUE(write_icon(folder, std::nullopt, remover));
  EXPECT_TRUE(removed.empty());

  ASSERT_TRUE(write_icon(folder, std::string("PNG1"), remover));
  ASSERT_TRUE(write_icon(folder, std::string("PNG2"), remover));
  EXPECT_EQ(read_file(folder / "icon.png"), "PNG2");
  EXPECT_FALSE(fs::exists(folder / "icon.png.part"));

  auto answer = write_icon(folder, std::nullopt, remover);
  EXPECT_EQ(answer, std::unexpected(std::string("kept by the remover")));
  EXPECT_THAT(removed, ::testing::ElementsAre(folder / "icon.png"));

  write_file(dir.path() / "file", "x");
  auto blocked = write_icon(dir.path() / "file" / "inside", std::string("PNG"), remover);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with((dir.path() / "file" / "inside").string() + ": ")) << blocked.error();
}

TEST(ReadCapped, AtTheLimitIsReadOneOverIsRefused) {
  test::TempDir dir;
  write_file(dir.path() / "ten", std::string(10, 'a'));
  EXPECT_EQ(read_capped(dir.path() / "ten", 10).value(), std::string(10, 'a'));
  EXPECT_EQ(read_capped(dir.path() / "ten", 9).error(), (ReadFailure{"file too large", true}));
  auto missing = read_capped(dir.path() / "none", 10);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().invalid_data);
}

}  // namespace
}  // namespace corvane::instances
