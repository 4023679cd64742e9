#include "windows_runtime/windows_runtime.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/base/digest.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::windows_runtime {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

std::vector<std::string> entries(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    out.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string nlohmann_quote(const std::string& text) { return nlohmann::json(text).dump(); }

class RunSlots : public test::HomeTest {
 protected:
  void SetUp() override {
    write_file(build() / kClientProgram, "client v1");
    write_file(build() / "assets" / "a.pak", "assets");
    write_file(build() / ".local" / "corvane-client" / "data", "local data");
    fs::create_directories(game());
  }
  fs::path build() const { return home.root() / "build"; }
  fs::path game() const { return home.root() / "instance"; }
  launch::Command command() const {
    return {.program = build() / kClientProgram,
            .args = {"--fullscreen"},
            .working_folder = game(),
            .env = {{"CORVANE_RUNTIME_SOURCE", build().string()}}};
  }
};

TEST_F(RunSlots, ACommandWithABuildFolderIsRewrittenToRunFromItsSlot) {
  auto rewritten = prepare_run_dir(command());
  auto slot = home.launcher_home() / "run" / digest::sha256_hex(fs::canonical(game()).string());
  EXPECT_EQ(rewritten.program, slot / "game" / kClientProgram);
  EXPECT_EQ(rewritten.args, command().args);
  EXPECT_EQ(rewritten.working_folder, game());
  EXPECT_EQ(rewritten.env_value("CORVANE_WINDOWS_RUNTIME_SLOT"), slot.string());

  EXPECT_EQ(prepare_run_dir(rewritten), rewritten) << "already in a slot";
  auto java = command();
  java.env.clear();
  EXPECT_EQ(prepare_run_dir(java), java);
}

TEST_F(RunSlots, FillingLeavesExactlyTheBuildInTheSlotAndKeepsUnchangedFiles) {
  auto rewritten = prepare_run_dir(command());
  fs::path slot = *rewritten.env_value("CORVANE_WINDOWS_RUNTIME_SLOT");
  write_file(slot / "game" / "old-build-extra.dll", "stale");
  write_file(slot / "game" / "assets" / "gone.pak", "stale");
  {
    auto hold = fill_run_slot(rewritten);
    ASSERT_TRUE(hold && *hold) << (hold ? "" : hold.error());
    EXPECT_THAT(entries(slot / "game"), testing::ElementsAre("assets", "assets/a.pak", kClientProgram));
    EXPECT_EQ(read_file(slot / "source.json"), nlohmann_quote(fs::canonical(build()).string()));

    auto second = fill_run_slot(rewritten);
    ASSERT_FALSE(second) << "the game runs from this slot";
    EXPECT_TRUE(build_in_use(build()));
  }
  EXPECT_FALSE(build_in_use(build())) << "the slot's game has ended";

  // A file with the same size and time is not copied again; a changed one is.
  auto kept = slot / "game" / "assets" / "a.pak";
  auto time = fs::last_write_time(kept);
  write_file(kept, "ASSETS");
  fs::last_write_time(kept, time);
  write_file(build() / kClientProgram, "client v2, longer");
  ASSERT_TRUE(fill_run_slot(rewritten));
  EXPECT_EQ(read_file(kept), "ASSETS");
  EXPECT_EQ(read_file(slot / "game" / kClientProgram), "client v2, longer");
}

TEST_F(RunSlots, ASlotPathThatIsNotOursIsRefusedBeforeAnythingIsWritten) {
  for (const fs::path& slot : {home.launcher_home() / "run" / std::string(63, 'a'),
                               home.root() / "elsewhere" / std::string(64, 'a')}) {
    auto bad = command();
    bad.set_env("CORVANE_WINDOWS_RUNTIME_SLOT", slot.string());
    auto refused = fill_run_slot(bad);
    ASSERT_FALSE(refused) << slot;
    EXPECT_FALSE(fs::exists(slot)) << slot;
  }
  EXPECT_EQ(fill_run_slot(command()), std::nullopt) << "no slot, nothing to fill";
}

TEST_F(RunSlots, ABuildWhoseProgramRunsDirectlyIsInUse) {
  fs::copy_file("/bin/sleep", build() / "runner", fs::copy_options::overwrite_existing);
  EXPECT_FALSE(build_in_use(build()));
  test::BackgroundProcess running(build() / "runner", {"600"});
  EXPECT_TRUE(build_in_use(build()));
}

TEST_F(RunSlots, SlotLeasesCoverTheSlotsProgramFolder) {
  auto rewritten = prepare_run_dir(command());
  ASSERT_TRUE(fill_run_slot(rewritten));
  auto leases = slot_leases(rewritten);
  ASSERT_TRUE(leases) << leases.error().detail;
  EXPECT_FALSE(leases->empty());
  auto none = slot_leases(command());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace corvane::windows_runtime
