#include <fcntl.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/test/temp_home.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::run_leases {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::write_file;

json identity(const fs::path& p) {
  auto id = platform::identity_at(AT_FDCWD, p.string(), true);
  EXPECT_TRUE(id) << p;
  return json::array({id.value_or(FileIdentity{}).volume, id.value_or(FileIdentity{}).index});
}

json os_path(const fs::path& p) {
  json bytes = json::array();
  for (unsigned char c : p.string()) bytes.push_back(c);
  return {{"Unix", bytes}};
}

std::string name_of(char c, std::size_t length = 64) { return std::string(length, c); }

// A record folder the runtime would write: its control record names this launcher home, and
// one complete tree that is the record folder itself.
json valid_control(const fs::path& home, const fs::path& record) {
  json tree = {{"path", os_path(record)}, {"identity", identity(record)}, {"complete", identity(record)}};
  return {{"version", 1},
          {"key", json(std::vector<int>(16, 7))},
          {"entry", {{"version", 1}, {"data", os_path(home)}, {"trees", json::array({tree})}}},
          {"roots", json::array({identity(record), identity(record)})}};
}

class RunRecords : public test::HomeTest {
 protected:
  void SetUp() override {
    fs::create_directories(records());
    ASSERT_TRUE(open_root(home.launcher_home()));  // makes the registry with its gate
  }
  fs::path records() const { return home.launcher_home() / "run-records"; }
  fs::path make_record(const std::string& name, const std::function<void(json&, const fs::path&)>& change = {}) {
    auto record = records() / name;
    fs::create_directories(record);
    write_file(record / "stdout.log", "out");
    json control = valid_control(fs::canonical(home.launcher_home()), record);
    if (change) change(control, record);
    write_file(record / "launch.json", control.dump());
    return record;
  }
  std::size_t collect() {
    auto guard = open_registry_exclusively(home.launcher_home());
    EXPECT_TRUE(guard);
    auto removed = collect_stale_records(*guard);
    EXPECT_TRUE(removed) << (removed ? "" : removed.error().detail);
    return removed.value_or(0);
  }
};

TEST_F(RunRecords, RemovesExactlyTheStaleRecordsAndKeepsEveryTrap) {
  auto stale = make_record(name_of('a'));
  auto also_stale = make_record(name_of('b'));
  write_file(also_stale / "stderr.log.1", "old");

  struct Trap {
    std::string what;
    fs::path record;
  };
  test::TempDir elsewhere;
  std::vector<Trap> traps;
  auto trap = [&](std::string what, fs::path record) { traps.push_back({std::move(what), std::move(record)}); };
  trap("upper-case name", make_record(std::string(63, 'c') + "C"));
  trap("63 characters", make_record(name_of('c', 63)));
  trap("65 characters", make_record(name_of('c', 65)));
  auto extra = make_record(name_of('d'));
  write_file(extra / "notes.txt", "mine");
  trap("extra file", extra);
  auto hard = make_record(name_of('e'));
  fs::create_hard_link(hard / "stdout.log", elsewhere.path() / "second-name");
  trap("log with two hard links", hard);
  auto big = make_record(name_of('f'));
  write_file(big / "stderr.log", "");
  fs::resize_file(big / "stderr.log", 16 * 1024 * 1024 + 1);
  trap("log over 16 MiB", big);
  trap("control version 2", make_record(name_of('1'), [](json& c, auto&) { c["version"] = 2; }));
  trap("extra member", make_record(name_of('2'), [](json& c, auto&) { c["extra"] = true; }));
  trap("relative path", make_record(name_of('3'), [](json& c, auto&) {
         c["entry"]["trees"][0]["path"] = os_path("relative/record");
       }));
  trap("key of 15", make_record(name_of('4'), [](json& c, auto&) { c["key"].erase(0); }));
  trap("17 trees", make_record(name_of('5'), [](json& c, auto&) {
         for (int i = 0; i < 16; ++i) c["entry"]["trees"].push_back(c["entry"]["trees"][0]);
       }));
  trap("no complete tree", make_record(name_of('6'), [](json& c, auto&) {
         c["entry"]["trees"][0]["complete"] = nullptr;
       }));
  trap("another launcher home", make_record(name_of('7'), [&](json& c, auto&) {
         c["entry"]["data"] = os_path(elsewhere.path());
       }));
  trap("Windows path", make_record(name_of('8'), [](json& c, auto&) {
         c["entry"]["data"] = {{"Windows", json::array({67, 58})}};
       }));
  // A linked record: a valid record kept elsewhere, reached through a link in run-records.
  auto outside = elsewhere.path() / name_of('9');
  fs::create_directories(outside);
  write_file(outside / "launch.json", valid_control(fs::canonical(home.launcher_home()), outside).dump());
  fs::create_directory_symlink(outside, records() / name_of('9'));
  trap("linked record", outside);
  write_file(records() / name_of('0'), "a file, not a record folder");
  trap("plain file", records() / name_of('0'));

  EXPECT_EQ(collect(), 2u);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(also_stale));
  for (const auto& t : traps) {
    EXPECT_TRUE(fs::exists(t.record)) << t.what;
  }
  EXPECT_TRUE(fs::is_symlink(records() / name_of('9')));
  EXPECT_TRUE(fs::exists(outside / "launch.json"));
}

TEST_F(RunRecords, AMissingRecordsFolderRemovesNothing) {
  fs::remove_all(records());
  EXPECT_EQ(collect(), 0u);
}

}  // namespace
}  // namespace corvane::run_leases
