// `versions`, `install` and `remove` run as the program itself against the fake GitHub.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "corvane/test/child_process.hpp"
#include "corvane/test/fake_github.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Github = test::FakeGithub;

class ReleaseCommands : public test::HomeTest {
 protected:
  test::TempDir keys;
  Github github{keys};

  test::RunResult run(const std::vector<std::string>& args) {
    test::RunOptions o;
    o.env = home.environment();
    for (auto& [k, v] : github.environment()) o.env[k] = v;
    return test::run_launcher(args, o);
  }

  Github::Release stable(std::string tag, std::string archive = test::client_archive()) {
    Github::Release r;
    r.tag = std::move(tag);
    r.title = "Corvane " + r.tag;
    r.assets[Github::linux_archive] = std::move(archive);
    return r;
  }

  fs::path versions() const { return home.launcher_home() / "versions"; }

  std::vector<std::string> installed_json() {
    auto listed = run({"--json", "versions", "--installed"});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    return nlohmann::json::parse(listed.out)["installed"].get<std::vector<std::string>>();
  }

  // Every entry of the versions folder, so a refused install shows it left nothing behind.
  std::vector<std::string> versions_entries() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(versions(), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ReleaseCommands, InstallLatestInstallsTheNewestSignedBuild) {
  github.publish(stable("v2026.10.13"));
  github.publish(stable("v2026.10.20"));
  auto hidden = stable("v2026.11.1");
  hidden.prerelease = true;
  github.publish(hidden);
  auto elsewhere = stable("v2026.12.1");
  elsewhere.assets = {{"corvane-windows-x64.zip", "zip"}};
  github.publish(elsewhere);

  auto installed = run({"install", "latest"});
  ASSERT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_EQ(installed.out, "Installed v2026.10.20. Prepare it next: corvane-launcher prepare --version v2026.10.20\n");

  const fs::path folder = versions() / "v2026.10.20";
  struct stat st {};
  ASSERT_EQ(::stat((folder / "corvane-client").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR));
  EXPECT_EQ(test::read_file(folder / "corvane-client"), test::fake_client_program());
  EXPECT_EQ(test::read_file(folder / "assets" / "readme.txt"), "assets\n");
  EXPECT_EQ(test::read_file(folder / ".archive-sha256"), github.sha256_of("v2026.10.20", Github::linux_archive));
  EXPECT_TRUE(fs::exists(folder / ".installed"));
  EXPECT_FALSE(fs::exists(folder / ".corvane-game-architecture.json"));
  // ".installed" is written after every other file of the build.
  auto marker_time = fs::last_write_time(folder / ".installed");
  for (const auto& e : fs::recursive_directory_iterator(folder))
    EXPECT_LE(e.last_write_time(), marker_time) << e.path();
  EXPECT_EQ(versions_entries(), std::vector<std::string>{"v2026.10.20"});

  EXPECT_EQ(installed_json(), std::vector<std::string>{"v2026.10.20"});
  auto text = run({"versions", "--installed"});
  EXPECT_EQ(text.out, "* v2026.10.20  not prepared\n");

  auto json = run({"--json", "install", "v2026.10.13"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"({"installed":"v2026.10.13","prepared":false})"));
  EXPECT_EQ(installed_json(), (std::vector<std::string>{"v2026.10.20", "v2026.10.13"}));
}

TEST_F(ReleaseCommands, RefusedInstallsLeaveTheStoreAsItWas) {
  github.publish(stable("v2026.10.13"));
  ASSERT_EQ(run({"install", "v2026.10.13"}).exit_code, 0);

  auto tampered = stable("v2026.10.20");
  github.publish(tampered);
  std::string archive = tampered.assets[Github::linux_archive];
  archive[archive.size() / 2] ^= 1;
  github.replace_asset("v2026.10.20", Github::linux_archive, archive);

  auto unsigned_release = stable("v2026.10.21");
  unsigned_release.signing = Github::Signing::none;
  github.publish(unsigned_release);

  // A build of the download mirror counts only while the signed mirror catalogue lists it.
  auto mirror_build = stable("nightly-2026-03-01-1a2b3c4-mirror.1");
  mirror_build.signing = Github::Signing::none;
  github.publish(mirror_build);

  auto foreign_key = stable("v2026.10.22");
  foreign_key.signed_name = "v2026.10.99";  // a signature over another release's message
  github.publish(foreign_key);

  struct Case {
    std::string tag;
    std::string error;
  } cases[] = {
      {"v2026.10.20",
       "corvane-linux-x86_64.tar.gz doesn't match its signed checksum (corrupted or tampered with), so "
       "it was not installed. Try again."},
      {"v2026.10.21", "v2026.10.21 is not signed, and Corvane installs only signed releases: pick a newer version."},
      {"v2026.10.22", "v2026.10.22's signature doesn't match Corvane's release key, so it was not installed."},
      {"v2027.1.1", "No Corvane release is tagged v2027.1.1."},
      {"nightly-2026-03-01-1a2b3c4-mirror.1", "nightly-2026-03-01-1a2b3c4-mirror.1 is not a build Corvane's mirror "
                                              "catalog lists now, so it was not installed."},
  };
  for (const auto& c : cases) {
    auto refused = run({"install", c.tag});
    EXPECT_EQ(refused.exit_code, 1) << c.tag;
    EXPECT_THAT(refused.err, HasSubstr(c.error)) << c.tag;
    EXPECT_EQ(installed_json(), std::vector<std::string>{"v2026.10.13"}) << c.tag;
    // No build of a refused tag; a staging folder (kept until that tag installs) holds no
    // download and no part file.
    for (const auto& name : versions_entries()) {
      if (name == "v2026.10.13") continue;
      EXPECT_TRUE(name.starts_with(".") && name.ends_with(".partial")) << name;
      for (const auto& e : fs::directory_iterator(versions() / name)) ADD_FAILURE() << e.path();
    }
  }
}

TEST_F(ReleaseCommands, ABuildWithoutKeysIsRefused) {
  github.publish(stable("v2026.10.13"));
  test::RunOptions o;
  o.env = home.environment();
  for (auto& [k, v] : github.environment()) o.env[k] = v;
  o.env["CORVANE_TEST_RELEASE_KEY_FILE"] = std::nullopt;
  auto refused = test::run_launcher({"install", "v2026.10.13"}, o);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err,
              HasSubstr("This build has no release key built in, so it can't check downloads: none are installed."));
}

TEST_F(ReleaseCommands, NightlyUnderTheMovingTagInstallsUnderItsDatedName) {
  Github::Release nightly = stable("nightly");
  nightly.title = "Nightly 2026-03-05 \xC2\xB7 1a2b3c4";
  nightly.signing = Github::Signing::v2;
  nightly.signed_name = "nightly-2026-03-05-1a2b3c4";
  github.publish(nightly);
  auto installed = run({"install", "nightly"});
  ASSERT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_THAT(installed.out, HasSubstr("Installed nightly-2026-03-05-1a2b3c4."));

  // A stable signature does not prove a Nightly: its message names another build.
  nightly.signing = Github::Signing::stable;
  nightly.title = "Nightly 2026-03-06 \xC2\xB7 1a2b3c5";
  nightly.signed_name = "nightly";
  github.publish(nightly);
  test::TempHome other;
  test::RunOptions o;
  o.env = other.environment();
  for (auto& [k, v] : github.environment()) o.env[k] = v;
  auto refused = test::run_launcher({"install", "nightly"}, o);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr("nightly-2026-03-06-1a2b3c5 has no SHA256SUMS.v2.sig"));

  // A title without date and commit cannot be checked.
  nightly.title = "Nightly 2026-03-07";
  nightly.signing = Github::Signing::v2;
  github.publish(nightly);
  test::TempHome third;
  o.env = third.environment();
  for (auto& [k, v] : github.environment()) o.env[k] = v;
  refused = test::run_launcher({"install", "nightly"}, o);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr("This Nightly's title (Nightly 2026-03-07) doesn't name its date and commit"));
}

TEST_F(ReleaseCommands, SnapshotsAreLookedUpByTheirOwnTag) {
  auto snapshot = stable("snapshot-2026-04-01-abcdef0");
  snapshot.title = "Snapshot 2026-04-01 \xC2\xB7 abcdef0";
  snapshot.signing = Github::Signing::v2;
  github.publish(snapshot);
  auto elsewhere = stable("v2026.1.1");
  elsewhere.assets = {{"corvane-windows-x64.zip", "zip"}};
  github.publish(elsewhere);

  struct Case {
    std::string tag, error;
  } cases[] = {
      {"snapshot-2026-04-01", "snapshot-2026-04-01 is not a snapshot's snapshot-<date>-<commit>."},
      {"snapshot-2026-04-02-abcdef0", "No Corvane snapshot is tagged snapshot-2026-04-02-abcdef0."},
      {"latest", "No release has a build for this platform yet."},
      {"v2026.1.1", "v2026.1.1 has no build for this platform."},
  };
  for (const auto& c : cases) {
    auto refused = run({"install", c.tag});
    EXPECT_EQ(refused.exit_code, 1) << c.tag;
    EXPECT_THAT(refused.err, HasSubstr(c.error)) << c.tag;
  }
  auto installed = run({"install", "snapshot-2026-04-01-abcdef0"});
  ASSERT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_EQ(installed_json(), std::vector<std::string>{"snapshot-2026-04-01-abcdef0"});
}

TEST_F(ReleaseCommands, ArchivesThatAreNoBuildAreRefused) {
  struct Case {
    std::string tag;
    std::string archive;
    std::string error;
  } cases[] = {
      {"v2026.1.1", test::make_tar_gz({{"readme.txt", "no client"}}), "The download has no corvane-client"},
      {"v2026.1.2",
       test::make_tar_gz({{"corvane-client", test::fake_client_program(), test::TarEntry::Kind::file, 0644}}),
       "corvane-client is not executable"},
      {"v2026.1.3", test::make_tar_gz({{"corvane-client", "#!/bin/sh\n", test::TarEntry::Kind::file, 0755}}),
       "corvane-client is not a Linux program"},
      {"v2026.1.4", test::make_tar_gz({{"../x", "escape"}}), "../x leaves its folder"},
  };
  for (const auto& c : cases) github.publish(stable(c.tag, c.archive));
  for (const auto& c : cases) {
    auto refused = run({"install", c.tag});
    EXPECT_EQ(refused.exit_code, 1) << c.tag;
    EXPECT_THAT(refused.err, HasSubstr(c.error)) << c.tag;
  }
  EXPECT_TRUE(installed_json().empty());
  EXPECT_FALSE(fs::exists(versions() / "x"));
  EXPECT_FALSE(fs::exists(versions() / ".v2026.1.4.partial" / "x"));
}

TEST_F(ReleaseCommands, ReinstallAndRemoveNeverTouchARunningBuild) {
  github.publish(stable("v2026.10.13"));
  ASSERT_EQ(run({"install", "v2026.10.13"}).exit_code, 0);
  const fs::path folder = versions() / "v2026.10.13";
  test::write_file(folder / "saved-by-the-game.txt", "kept");
  {
    test::BackgroundProcess holder(test::lease_helper_path(), {},
                                   {{"CORVANE_TEST_HELPER", "hold"},
                                    {"HELPER_ROOT", home.launcher_home().string()},
                                    {"HELPER_FOLDER", folder.string()}});
    ASSERT_TRUE(holder.wait_for_line("ready"));
    auto removed = run({"remove", "v2026.10.13"});
    EXPECT_EQ(removed.exit_code, 1);
    EXPECT_THAT(removed.err, HasSubstr("v2026.10.13 is running. Quit it first."));
    auto reinstalled = run({"install", "v2026.10.13"});
    EXPECT_EQ(reinstalled.exit_code, 1);
    EXPECT_THAT(reinstalled.err, HasSubstr("v2026.10.13 is running. Quit it first."));
    EXPECT_EQ(test::read_file(folder / "saved-by-the-game.txt"), "kept");
    EXPECT_TRUE(fs::exists(folder / ".installed"));
  }
  // Once the run ended, a reinstall replaces the folder whole.
  ASSERT_EQ(run({"install", "v2026.10.13"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(folder / "saved-by-the-game.txt"));
  EXPECT_EQ(versions_entries(), std::vector<std::string>{"v2026.10.13"});

  auto removed = run({"remove", "v2026.10.13"});
  ASSERT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed v2026.10.13.\n");
  EXPECT_TRUE(installed_json().empty());
  auto again = run({"remove", "v2026.10.13"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_THAT(again.err, HasSubstr("v2026.10.13 is not installed."));
}

TEST_F(ReleaseCommands, VersionsListsTheReleases) {
  github.publish(stable("v2026.10.13"));
  auto elsewhere = stable("v2026.10.20");
  elsewhere.assets = {{"corvane-windows-x64.zip", "zip"}};
  github.publish(elsewhere);
  auto draft = stable("v2026.12.1");
  draft.draft = true;
  github.publish(draft);
  ASSERT_EQ(run({"install", "v2026.10.13"}).exit_code, 0);
  auto listed = run({"versions"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out,
            "v2026.10.20     2026-11-22  no build for this platform\n"
            "v2026.10.13     2026-11-22  installed\n");
  auto json = run({"--json", "versions"});
  EXPECT_EQ(nlohmann::json::parse(json.out)[1],
            nlohmann::json::parse(R"({"tag":"v2026.10.13","name":"Corvane v2026.10.13","date":"2026-11-22",
                                      "prerelease":false,"available_here":true,"installed":true})"));
}

TEST_F(ReleaseCommands, NotesPrintThePlainTextOfTheMarkdown) {
  auto release = stable("v2026.10.20");
  release.notes = test::read_file(fs::path(CORVANE_TEST_DATA_DIR) / "release-notes.md");
  github.publish(release);
  auto unnamed = stable("v2026.10.13");
  unnamed.title = "";
  unnamed.published_at = "2026-10-13";
  unnamed.notes = "Fixes.";
  github.publish(unnamed);

  auto newest = run({"notes"});
  ASSERT_EQ(newest.exit_code, 0) << newest.err;
  EXPECT_EQ(newest.out, test::read_file(fs::path(CORVANE_TEST_DATA_DIR) / "release-notes.txt"));
  EXPECT_EQ(run({"notes", "v2026.10.13"}).out, "v2026.10.13\nv2026.10.13  2026-10-13\n\nFixes.\n\n");
  auto json = nlohmann::json::parse(run({"--json", "notes", "v2026.10.20"}).out);
  EXPECT_EQ(json["notes"], release.notes);
  EXPECT_EQ(json["date"], "2026-11-22");
  auto unknown = run({"notes", "v1.0.0"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_THAT(unknown.err, HasSubstr("No Corvane release is tagged v1.0.0."));
}

TEST_F(ReleaseCommands, UpdateCheckReportsWhatIsNew) {
  auto current = run({"update", "--check"});
  ASSERT_EQ(current.exit_code, 0) << current.err;
  EXPECT_EQ(current.out, "Corvane: up to date.\nLauncher: 0.2.109-mirror.3 is up to date.\n");

  github.publish(stable("v2026.10.13"));
  ASSERT_EQ(run({"install", "v2026.10.13"}).exit_code, 0);
  github.publish(stable("v2026.10.20"));
  Github::Release launcher;
  launcher.tag = "launcher@0.2.110";
  launcher.assets = {{"corvane-launcher-linux-x86_64.tar.gz", "launcher"}};
  github.publish(launcher);
  Github::Release old_mirror = launcher;
  old_mirror.tag = "launcher@0.2.111-mirror.1";  // another version's mirror build: never offered
  github.publish(old_mirror);
  auto both = run({"update", "--check"});
  EXPECT_EQ(both.out,
            "Corvane: v2026.10.20 is available.\nLauncher: launcher@0.2.110 is available (this is "
            "0.2.109-mirror.3).\n");
  EXPECT_EQ(installed_json(), std::vector<std::string>{"v2026.10.13"});

  // Launcher releases beyond the list's first page are found through their tags.
  github.unlist("launcher@0.2.110");
  github.unlist("launcher@0.2.111-mirror.1");
  github.set_tag_refs("launcher@", {"launcher@0.2.108", "launcher@0.2.110", "launcher@0.2.111-mirror.1"});
  ASSERT_EQ(run({"install", "v2026.10.20"}).exit_code, 0);
  auto json = nlohmann::json::parse(run({"--json", "update", "--check"}).out);
  EXPECT_EQ(json, nlohmann::json::parse(
                      R"({"corvane":null,"launcher":"launcher@0.2.110","launcher_current":"0.2.109-mirror.3"})"));
}

TEST_F(ReleaseCommands, UpdateInstallsTheNewClientRelease) {
  github.publish(stable("v2026.10.13"));
  ASSERT_EQ(run({"install", "v2026.10.13"}).exit_code, 0);
  github.publish(stable("v2026.10.20"));
  auto updated = run({"--json", "update"});
  ASSERT_EQ(updated.exit_code, 0) << updated.err;
  EXPECT_EQ(updated.out, "Corvane: installed v2026.10.20.\nLauncher: 0.2.109-mirror.3 is up to date.\n");
  EXPECT_EQ(installed_json(), (std::vector<std::string>{"v2026.10.20", "v2026.10.13"}));
  EXPECT_FALSE(fs::exists(versions() / "v2026.10.20" / ".auto-installed"));

  // A newer launcher: this build never replaces itself when told so.
  Github::Release launcher;
  launcher.tag = "launcher@0.2.110";
  launcher.assets = {{"corvane-launcher-linux-x86_64.tar.gz", "launcher"}};
  github.publish(launcher);
  test::RunOptions o;
  o.env = home.environment();
  for (auto& [k, v] : github.environment()) o.env[k] = v;
  o.env["CORVANE_LAUNCHER_NO_SELF_UPDATE"] = "";
  auto kept = test::run_launcher({"update"}, o);
  ASSERT_EQ(kept.exit_code, 0) << kept.err;
  EXPECT_EQ(kept.out,
            "Corvane: up to date.\nLauncher: launcher@0.2.110 is available; this build does not replace itself.\n");

  // A client that fails its check stops the command before the launcher is looked at.
  github.publish(stable("v2026.11.1", "not an archive"));
  github.replace_asset("v2026.11.1", Github::linux_archive, "other bytes");
  auto failed = run({"update"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_THAT(failed.err, HasSubstr("doesn't match its signed checksum"));
  EXPECT_EQ(failed.out, "");
}

TEST_F(ReleaseCommands, OlderReleasesAreFoundOnLaterPages) {
  github.set_page_size(2);
  for (auto tag : {"v2026.1.1", "v2026.1.2", "v2026.1.3", "v2026.1.4", "v2026.1.5"}) github.publish(stable(tag));
  auto installed = run({"install", "v2026.1.1"});
  ASSERT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_EQ(installed_json(), std::vector<std::string>{"v2026.1.1"});
  EXPECT_EQ(run({"notes", "v2026.1.2"}).exit_code, 0);
  auto unknown = run({"install", "v2025.1.1"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err, "error: No Corvane release is tagged v2025.1.1.\n");
}

TEST_F(ReleaseCommands, LinksMergeTheFetchedRecord) {
  auto builtin = run({"links"});
  ASSERT_EQ(builtin.exit_code, 0) << builtin.err;
  EXPECT_EQ(builtin.out,
            "Website  https://corvane.net\n"
            "Roadmap  (none)\n"
            "Documentation https://corvane.net/docs\n"
            "Discord  https://discord.gg/corvane\n"
            "Sponsor  https://github.com/sponsors/corvane\n");
  github.set_links_record(
      R"({"discord": "https://discord.gg/other", "sponsor": "", "website": "http://plain.example"})");
  auto merged = run({"links"});
  EXPECT_THAT(merged.out, HasSubstr("Discord  https://discord.gg/other\n"));
  EXPECT_THAT(merged.out, HasSubstr("Sponsor  (none)\n"));
  EXPECT_THAT(merged.out, HasSubstr("Website  https://corvane.net\n"));
  auto json = nlohmann::json::parse(run({"--json", "links"}).out);
  EXPECT_EQ(json["discord"], "https://discord.gg/other");
  EXPECT_EQ(json["official_server_previous"], nlohmann::json::array({"mc.corvane.net"}));
  // Too large a record is not read.
  github.set_links_record(R"({"discord": "https://discord.gg/big", "x": ")" + std::string(11 << 20, 'x') + "\"}");
  EXPECT_THAT(run({"links"}).out, HasSubstr("Discord  https://discord.gg/corvane\n"));
}

TEST(LogsCommand, PrintsTheEndOfTheLog) {
  test::TempHome home;
  test::RunOptions o;
  o.env = home.environment();
  auto missing = test::run_launcher({"logs"}, o);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("logs/latest.log: No such file or directory"));

  const fs::path log = home.game_home() / "logs" / "latest.log";
  test::write_file(log, "one\r\ntwo\r\nthree\r\nfour\r\n");
  auto three = test::run_launcher({"logs", "--lines", "3"}, o);
  ASSERT_EQ(three.exit_code, 0) << three.err;
  EXPECT_EQ(three.out, "two\nthree\nfour\n");
  auto json = test::run_launcher({"--json", "logs", "--lines", "1"}, o);
  EXPECT_EQ(nlohmann::json::parse(json.out), (nlohmann::json{{"path", log.string()}, {"text", "four\n"}}));

  // A 2 GiB log, sparse but for its last lines: only its end is read.
  fs::resize_file(log, 2ull << 30);
  {
    std::FILE* f = std::fopen(log.c_str(), "ab");
    ASSERT_TRUE(f);
    std::fputs("\nlast but one\nlast\n", f);
    std::fclose(f);
  }
  auto big = test::run_launcher({"logs", "--lines", "2"}, o);
  ASSERT_EQ(big.exit_code, 0) << big.err;
  EXPECT_EQ(big.out, "last but one\nlast\n");
  auto beyond = test::run_launcher({"logs", "--lines", "5"}, o);
  ASSERT_EQ(beyond.exit_code, 0) << beyond.err;
  EXPECT_LE(beyond.out.size(), (16u << 20) + 64);
  EXPECT_TRUE(beyond.out.ends_with("\nlast but one\nlast\n"));

  test::write_file(home.game_home() / "crash-reports" / "crash-2026-01-01_10.00.00-client.txt", "crashed\n");
  auto crash = test::run_launcher({"logs", "--crash"}, o);
  EXPECT_EQ(crash.out, "crashed\n");
}

}  // namespace
}  // namespace corvane::cli
