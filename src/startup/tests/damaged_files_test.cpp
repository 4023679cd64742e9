// Start-up reads the settings, the location file and the extras file before it picks a mode.
// Whatever those hold, the program starts, says which file is wrong, and loses nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <functional>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "backend/settings_file.hpp"

namespace corvane {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// What a path holds, to tell that it was kept as it was.
std::string snapshot(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
  return "file " + test::read_file(path);
}

void make_fifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

void link_to_zero(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::create_symlink("/dev/zero", path);
}

struct Damage {
  std::string what;
  // Which file, with the home variables set or not (the location file counts only without them).
  enum class File { settings, location, extras } file;
  std::function<void(const fs::path&)> make;
  // A save of the settings fails without writing (the file cannot be read) rather than
  // keeping the damaged file as settings.json.bad.
  bool save_refused = false;
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> list = [] {
    using F = Damage::File;
    const std::string over_limit_brackets(settings_file::size_limit + 1, '[');
    std::string over_limit_numbers = "[";
    while (over_limit_numbers.size() <= settings_file::size_limit) over_limit_numbers += "1234567890,";
    over_limit_numbers += "0]";
    const std::string deep = "{\"appearance\": " + std::string(175000, '[') + std::string(175000, ']') + "}";
    auto text = [](std::string bytes) { return [bytes](const fs::path& p) { test::write_file(p, bytes); }; };
    return std::vector<Damage>{
        {"a FIFO as settings.json", F::settings, make_fifo, true},
        {"/dev/zero as settings.json", F::settings, link_to_zero, true},
        {"a bracket file over the size limit", F::settings, text(over_limit_brackets), true},
        {"a number list over the size limit", F::settings, text(over_limit_numbers), true},
        {"a number beyond double range", F::settings, text(R"({"zz": 1e400, "welcomed": true})")},
        {"deep nesting under appearance", F::settings, text(deep)},
        {"a FIFO as the location file", F::location, make_fifo},
        {"/dev/zero as the location file", F::location, link_to_zero},
        {"a FIFO as the extras file", F::extras, make_fifo},
        {"/dev/zero as the extras file", F::extras, link_to_zero},
    };
  }();
  return list;
}

// One test per damage, so that their program starts run side by side.
class DamagedDataFiles : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DamagedDataFiles, StartUpSurvivesAndNamesTheFile) {
  const Damage& d = damages().at(GetParam());
  SCOPED_TRACE(d.what);
  test::TempHome home;
  auto env = home.environment();
  fs::path file;
  switch (d.file) {
    case Damage::File::settings: file = home.launcher_home() / "settings.json"; break;
    case Damage::File::extras: file = home.game_home() / "corvane-extras.txt"; break;
    case Damage::File::location:
      file = home.location_file();
      env["CORVANE_LAUNCHER_HOME"] = std::nullopt;
      env["CORVANE_HOME"] = std::nullopt;
      break;
  }
  d.make(file);
  const std::string before = snapshot(file);
  // The location file's path is resolved through links before it is read.
  const std::string named = fs::weakly_canonical(file).string();
  auto names_the_file = ::testing::AnyOf(HasSubstr(file.string()), HasSubstr(named));
  // A hang guard only: every run ends at once.
  const test::RunOptions options{.env = env, .timeout = std::chrono::seconds(60)};

  auto version = test::run_launcher({"--version"}, options);
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_THAT(version.out, HasSubstr("corvane-launcher"));

  auto listing = test::run_launcher({"settings"}, options);
  EXPECT_THAT(listing.err, names_the_file);
  EXPECT_EQ(listing.exit_code, d.save_refused ? 1 : 0) << listing.err;
  EXPECT_EQ(snapshot(file), before);

  auto saved = test::run_launcher({"settings", "keep-versions", "5"}, options);
  EXPECT_THAT(saved.err, names_the_file);
  if (d.save_refused) {
    EXPECT_EQ(saved.exit_code, 1);
    EXPECT_EQ(snapshot(file), before);
  } else {
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    // Kept where it was, or beside as .bad when the save replaced it.
    fs::path bad = file;
    bad += ".bad";
    EXPECT_TRUE(snapshot(file) == before || snapshot(bad) == before);
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedDataFiles, ::testing::Range<std::size_t>(0, damages().size()),
                         [](const auto& info) {
                           std::string name;
                           for (char c : damages().at(info.param).what)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
}  // namespace corvane
