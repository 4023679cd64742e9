#include "backend/graphics_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "corvane/base/clock.hpp"

#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

namespace fs = std::filesystem;

TEST(GraphicsApi, WritesTheChoiceOnlyWhereThePlayerMadeNone) {
  struct Case {
    const char* what;
    std::optional<std::string> options;
    std::optional<std::string> graphics;
    bool changed;
    std::optional<std::string> after;
  } cases[] = {
      {"no file", std::nullopt, std::nullopt, true, "graphicsApi:dx12\n"},
      {"auto among other lines", std::nullopt, "vsync:on\r\n graphicsApi : auto \r\nfps:60", true,
       "vsync:on\ngraphicsApi:dx12\nfps:60\n"},
      {"another api stands", std::nullopt, "graphicsApi:opengl\n", false, "graphicsApi:opengl\n"},
      {"the player prefers vulkan", "fov:70\npreferredGraphicsBackend:\"vulkan\"\n", std::nullopt, false, std::nullopt},
      {"the player prefers something else", "preferredGraphicsBackend:metal\n", "", true, "graphicsApi:dx12\n"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    if (c.options) test::write_file(dir.path() / "options.txt", *c.options);
    if (c.graphics) test::write_file(dir.path() / "corvane-graphics.txt", *c.graphics);
    auto changed = set_graphics_api(dir.path(), "dx12");
    ASSERT_TRUE(changed) << c.what << ": " << changed.error();
    EXPECT_EQ(*changed, c.changed) << c.what;
    const fs::path file = dir.path() / "corvane-graphics.txt";
    EXPECT_EQ(fs::exists(file) ? std::optional(test::read_file(file)) : std::nullopt, c.after) << c.what;
  }
  test::TempDir dir;
  test::write_file(dir.path() / "corvane-graphics.txt", "graphicsApi:auto\n\xff\n");
  EXPECT_THAT(set_graphics_api(dir.path(), "dx12").error(), ::testing::HasSubstr("corvane-graphics.txt: "));
}

TEST(GraphicsApi, AppliesToTheGameHomeToo) {
  test::TempDir folder, home;
  test::write_file(home.path() / "options.txt", "preferredGraphicsBackend:opengl\n");
  EXPECT_EQ(apply_graphics_api(folder.path(), home.path(), "dx12"), true);
  EXPECT_FALSE(fs::exists(home.path() / "corvane-graphics.txt"));
  fs::remove(home.path() / "options.txt");
  test::TempDir other;
  EXPECT_EQ(apply_graphics_api(other.path(), home.path(), "dx12"), true);
  EXPECT_EQ(test::read_file(home.path() / "corvane-graphics.txt"), "graphicsApi:dx12\n");
  EXPECT_EQ(apply_graphics_api(folder.path(), home.path(), "dx12"), false);
}

TEST(GraphicsApi, EachFolderThatChangedRecordsTheSwitchOnce) {
  ManualClock manual(ManualClock::WallTime(std::chrono::seconds(1766042417)));  // 2025-12-18T07:20:17Z
  ScopedClock scoped(manual);
  const auto record = [](const fs::path& folder) {
    return nlohmann::ordered_json::parse(test::read_file(folder / std::string(graphics::switch_record_name)));
  };
  test::TempDir folder, home;
  ASSERT_EQ(apply_graphics_api(folder.path(), home.path(), "dx12", "the renderer fell back"), true);
  for (const auto& where : {folder.path(), home.path()})
    EXPECT_EQ(record(where).dump(), R"({"from":"auto","to":"dx12","note":"the renderer fell back",)"
                                    R"("time":"2025-12-18T07:20:17Z"})")
        << where;

  // The player chose in the game home: only the game folder records.
  test::TempDir other, chosen;
  test::write_file(chosen.path() / "options.txt", "preferredGraphicsBackend:vulkan\n");
  ASSERT_EQ(apply_graphics_api(other.path(), chosen.path(), "dx12"), true);
  EXPECT_TRUE(record(other.path())["note"].is_null());
  EXPECT_FALSE(fs::exists(chosen.path() / std::string(graphics::switch_record_name)));

  // Another api, or nothing changed: no record.
  test::TempDir vulkan, standing;
  ASSERT_EQ(apply_graphics_api(vulkan.path(), vulkan.path(), "vulkan"), true);
  EXPECT_FALSE(fs::exists(vulkan.path() / std::string(graphics::switch_record_name)));
  test::write_file(standing.path() / "corvane-graphics.txt", "graphicsApi:opengl\n");
  ASSERT_EQ(apply_graphics_api(standing.path(), standing.path(), "dx12"), false);
  EXPECT_FALSE(fs::exists(standing.path() / std::string(graphics::switch_record_name)));
}

TEST(GraphicsApi, AFailedRecordIsALineOnStandardErrorAndTheSwitchStands) {
  test::TempDir folder;
  fs::create_directory(folder.path() / std::string(graphics::switch_record_name));  // in the record's way
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(apply_graphics_api(folder.path(), folder.path(), "dx12"), true);
  const auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::StartsWith("Corvane launcher: could not record the switch to dx12: "));
  EXPECT_TRUE(err.ends_with("\n"));
  EXPECT_EQ(test::read_file(folder.path() / "corvane-graphics.txt"), "graphicsApi:dx12\n");
}

TEST(GraphicsApi, RendererLines) {
  using Q = std::deque<std::string>;
  struct Case {
    Q lines;
    std::optional<GraphicsApi> api;
  } cases[] = {
      {{"Corvane renderer: Intel UHD (Gl, IntegratedGpu)", "Corvane renderer: RTX 3060 (Laptop) (Vulkan, DiscreteGpu)"},
       GraphicsApi::Vulkan},
      {{"Corvane renderer: RTX (Vulkan, DiscreteGpu)", "Corvane: first frame after 2.1 s"}, std::nullopt},
      {{"Corvane renderer: Intel UHD (Gl, IntegratedGpu)", "Corvane renderer: Intel UHD (Vulkan, Integrated)"},
       GraphicsApi::Gl},
      {{"Corvane renderer: Intel UHD (Gl, IntegratedGpu)", "Corvane renderer: Warp (Dx12, Cpu)"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fallback_graphics_api(c.lines), c.api);
  EXPECT_EQ(parse_renderer_line("Corvane renderer: A (B) (Metal, Other)"), "Metal");
  EXPECT_FALSE(parse_renderer_line("Corvane renderer: A (Gl, Cpu) "));
  EXPECT_FALSE(parse_renderer_line("Corvane renderer: Gl"));
}

}  // namespace
}  // namespace corvane::backend
