// Renewal, the search for a session, storing a new sign-in, session files and the account
// worker, against the fake services and an in-memory keychain.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "account/play.hpp"
#include "account/session.hpp"
#include "account/session_files.hpp"
#include "account/worker.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/test/fake_microsoft.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::account {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test::FakeMicrosoft;
using S = FakeMicrosoft::Service;

using test::read_file;

Account account_named(const std::string& name, char digit) {
  return Account{std::string(32, digit), name, std::nullopt, std::nullopt};
}

class SessionTest : public test::HomeTest {
 protected:
  SessionTest() { fake.use(); }

  Secrets fresh_secrets(std::uint64_t valid_for = 86400) const {
    return Secrets{"stored-refresh", false, "mc-access-stored", unix_now() + valid_for, "x1"};
  }
  void save(const Account& account, const Secrets& secrets) {
    ASSERT_TRUE(store.set(account.uuid, secrets_json(secrets)));
  }
  std::optional<Secrets> stored(const Account& account) { return read_secrets(store, account.uuid); }
  // The fake's profile becomes this account's.
  void profile_is(const Account& account) {
    fake.profile()["id"] = account.uuid;
    fake.profile()["name"] = account.name;
  }

  FakeMicrosoft fake;
  MemoryKeychain store;
};

TEST_F(SessionTest, RenewalIsDueWithinAnHourAndAlwaysReadsTheProfile) {
  ManualClock clock;
  ScopedClock scoped(clock);
  const std::string uuid = FakeMicrosoft::player_uuid;
  for (std::uint64_t left : {3599u, 3601u}) {
    fake.server().reset_counters();
    Secrets secrets = fresh_secrets(left);
    std::vector<int> steps;
    auto outcome = renew_session(microsoft::oauth_base(), FakeMicrosoft::client_id, uuid, secrets, false,
                                 [&](std::uint8_t s) { steps.push_back(s); });
    ASSERT_TRUE(std::holds_alternative<RenewedWithProfile>(outcome)) << left;
    EXPECT_EQ(fake.requests(S::profile), 1u);
    if (left == 3599) {
      EXPECT_EQ(steps, (std::vector<int>{2, 3, 4, 6}));
      EXPECT_EQ(secrets.refresh_token, fake.last_refresh_token());
      EXPECT_EQ(secrets.minecraft_token, fake.last_minecraft_token());
      EXPECT_EQ(fake.forms(S::refresh).at(0)["refresh_token"], "stored-refresh");
    } else {
      EXPECT_EQ(steps, (std::vector<int>{6}));
      EXPECT_EQ(fake.requests(S::refresh), 0u);
    }
  }
}

TEST_F(SessionTest, RenewalFailuresKeepWhatMustBeStored) {
  const std::string uuid = FakeMicrosoft::player_uuid;
  auto endpoints = microsoft::oauth_base();
  auto failed = [](const RenewOutcome& outcome) { return std::get<RenewFailed>(outcome).message; };

  // Microsoft refuses the refresh token: a new sign-in is asked for, and then nothing is sent.
  Secrets secrets = fresh_secrets();
  fake.queue(S::refresh, FakeMicrosoft::oauth_error("invalid_grant"));
  EXPECT_EQ(failed(renew_session(endpoints, "id", uuid, secrets, true, {})), sign_in_expired_text);
  EXPECT_TRUE(secrets.sign_in_required);
  EXPECT_EQ(failed(renew_session(endpoints, "id", uuid, secrets, true, {})), sign_in_expired_text);
  EXPECT_EQ(fake.server().total_requests(), 1u);

  // A new refresh token survives a later Xbox failure.
  secrets = fresh_secrets();
  fake.queue(S::user_auth, {500, nullptr});
  EXPECT_EQ(failed(renew_session(endpoints, "id", uuid, secrets, true, {})), "Xbox Live refused the sign-in.");
  EXPECT_EQ(secrets.refresh_token, fake.last_refresh_token());
  EXPECT_EQ(secrets.minecraft_token, "mc-access-stored");

  // Another profile behind the same Microsoft account.
  secrets = fresh_secrets();
  EXPECT_EQ(failed(renew_session(endpoints, "id", std::string(32, 'e'), secrets, false, {})),
            "The Microsoft account now has another Minecraft profile. Sign in again.");
  EXPECT_TRUE(secrets.sign_in_required);

  secrets = fresh_secrets(10);
  EXPECT_EQ(failed(renew_session(endpoints, std::nullopt, uuid, secrets, false, {})), no_client_id_text);

  secrets = fresh_secrets();
  fake.queue(S::profile, {404, nullptr});
  EXPECT_TRUE(std::holds_alternative<RenewedNoProfile>(renew_session(endpoints, "id", uuid, secrets, false, {})));
}

TEST_F(SessionTest, SearchStartsAtTheSelectedAccountAndStopsAtTheFirstReadable) {
  Account a = account_named("Alpha", 'a'), b = account_named("Beta", 'b'), c = account_named("Gamma", 'c');
  Accounts accounts{{a, b, c}, b.uuid, {}};
  save(a, fresh_secrets());
  save(c, fresh_secrets());
  profile_is(a);
  fake.profile()["name"] = "Alpha_Renamed";
  auto found = find_session(microsoft::oauth_base(), "id", store, accounts);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->selected);
  EXPECT_EQ(found->selected_failure, "Beta is no longer signed in on this computer. Sign in again.");
  ASSERT_TRUE(found->stopped_at);
  EXPECT_EQ(found->stopped_at->account.name, "Alpha_Renamed");
  EXPECT_EQ(accounts.accounts[0].name, "Alpha_Renamed");
  EXPECT_EQ(fake.requests(S::profile), 1u);  // Gamma was not tried

  // With no account selected, the first saved one is.
  Accounts unselected{{a, c}, std::nullopt, {}};
  auto first = selected_session(microsoft::oauth_base(), "id", store, unselected);
  ASSERT_TRUE(first);
  EXPECT_EQ(unselected.selected, a.uuid);
  EXPECT_EQ(first->selected->account.uuid, a.uuid);

  Accounts nobody{{b}, b.uuid, {}};
  auto none = find_session(microsoft::oauth_base(), "id", store, nobody);
  ASSERT_FALSE(none);
  EXPECT_FALSE(none.error().last_read_failure);
}

TEST_F(SessionTest, JavaPlayNeverFallsBackToAnotherAccount) {
  Account a = account_named("Alpha", 'a');
  Account b{FakeMicrosoft::player_uuid, "Beta", std::nullopt, std::nullopt};
  auto& process_store = keychain();
  ASSERT_TRUE(process_store.set(a.uuid, secrets_json(fresh_secrets())));
  Secrets expired = fresh_secrets(10);
  ASSERT_TRUE(process_store.set(b.uuid, secrets_json(expired)));
  ASSERT_TRUE(save_accounts(Accounts{{a, b}, b.uuid, {}}));

  fake.queue(S::refresh, FakeMicrosoft::oauth_error("invalid_grant"));
  auto session = java_play_session();
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), sign_in_expired_text);
  ASSERT_TRUE(read_secrets(process_store, b.uuid));
  EXPECT_TRUE(read_secrets(process_store, b.uuid)->sign_in_required);

  // A failure that asks for no new sign-in still plays as the selected account, with its token.
  ASSERT_TRUE(process_store.set(b.uuid, secrets_json(expired)));
  fake.queue(S::user_auth, {503, nullptr});
  session = java_play_session();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->name, "Beta");
  EXPECT_EQ(session->access_token, "mc-access-stored");
  ASSERT_TRUE(process_store.remove(a.uuid));
  ASSERT_TRUE(process_store.remove(b.uuid));
}

TEST_F(SessionTest, TheClientGetsNoOtherAccountsSessionWhenTheSelectedOneFails) {
  Account a = account_named("Alpha", 'a');
  Account b{FakeMicrosoft::player_uuid, "Beta", std::nullopt, std::nullopt};
  auto& process_store = keychain();
  ASSERT_TRUE(process_store.set(a.uuid, secrets_json(fresh_secrets())));
  ASSERT_TRUE(process_store.set(b.uuid, secrets_json(fresh_secrets(10))));
  ASSERT_TRUE(save_accounts(Accounts{{a, b}, b.uuid, {}}));

  fake.queue(S::refresh, FakeMicrosoft::oauth_error("invalid_grant"));
  auto handoff = session_for_play(home.game_home());
  ASSERT_TRUE(handoff);
  EXPECT_FALSE(handoff->session_file);
  EXPECT_EQ(handoff->reason, sign_in_expired_text);
  EXPECT_TRUE(listed_session_files().empty());
  EXPECT_EQ(load_accounts()->selected, b.uuid);

  auto named = session_for_play_as(home.game_home(), "beta");
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), sign_in_expired_text);
  EXPECT_EQ(session_for_play_as(home.game_home(), "nobody").error(), "That account isn't signed in.");
  ASSERT_TRUE(process_store.remove(a.uuid));
  ASSERT_TRUE(process_store.remove(b.uuid));
}

TEST_F(SessionTest, StoringANewSignIn) {
  Account x = account_named("Xavier", '1');
  Account other{FakeMicrosoft::player_uuid, "Old_Name", std::nullopt, std::nullopt};
  SignedIn as_y{MinecraftProfile{std::string(32, '2'), "Yvonne", std::nullopt, std::nullopt}, fresh_secrets()};
  Accounts accounts{{x, other}, other.uuid, {}};

  auto refused = store_new_sign_in(accounts, store, x, as_y, {}, {});
  EXPECT_EQ(refused.error(),
            "Signed in as Yvonne instead of Xavier. Use the Microsoft account for Xavier and try again.");
  EXPECT_FALSE(stored(x));
  EXPECT_EQ(store_new_sign_in(accounts, store, std::nullopt, as_y, [] { return true; }, {}).error(),
            "Sign-in cancelled.");

  Accounts without_x{{other}, other.uuid, {}};
  SignedIn as_x{MinecraftProfile{x.uuid, "Xavier", std::nullopt, std::nullopt}, fresh_secrets()};
  EXPECT_EQ(store_new_sign_in(without_x, store, x, as_x, {}, {}).error(),
            "That account was signed out while sign-in was in progress. Add it again to continue.");

  // Signing a known account in again keeps who plays; a new account is selected.
  std::vector<int> steps;
  ASSERT_TRUE(store_new_sign_in(accounts, store, x, as_x, {}, [&](std::uint8_t s) { steps.push_back(s); }));
  EXPECT_EQ(steps, std::vector<int>{7});
  EXPECT_EQ(accounts.selected, other.uuid);
  EXPECT_TRUE(stored(x));
  ASSERT_TRUE(store_new_sign_in(accounts, store, std::nullopt, as_y, {}, {}));
  EXPECT_EQ(accounts.selected, as_y.profile.uuid);
  EXPECT_EQ(accounts.accounts.size(), 3u);
}

TEST(KeychainWarning, OnlyTheLastIsTakenOnce) {
  put_keychain_warning("first");
  put_keychain_warning("second");
  EXPECT_EQ(take_keychain_warning(), "second");
  EXPECT_EQ(take_keychain_warning(), std::nullopt);
}

TEST(StepTexts, EveryStepAndUnknownOnes) {
  EXPECT_EQ(step_text(7), "Saving sign-in…");
  EXPECT_EQ(step_text(2), "Renewing Microsoft sign-in…");
  EXPECT_EQ(step_text(5), "Waiting for account access…");
  auto state = std::make_shared<WorkerState>();
  progress_step_reporter(state)(7);
  EXPECT_EQ(std::get<SignInProgress::Step>(state->progress.value).step, 7);
}

class SessionFiles : public SessionTest {
 protected:
  fs::path folder() const { return home.game_home() / "sessions"; }
  void age(const fs::path& path, std::chrono::seconds by) {
    fs::last_write_time(path, fs::last_write_time(path) - by);
  }
  ~SessionFiles() override { delete_session_files(); }
};

TEST_F(SessionFiles, APrivateFileWithTheSession) {
  fs::create_directories(folder());
  fs::permissions(folder(), fs::perms::all);
  Account a = account_named("Alpha", 'a');
  Secrets secrets = fresh_secrets();
  secrets.xuid.reset();
  auto path = write_session_file(folder(), a, secrets);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(read_file(*path), R"({"name":"Alpha","uuid":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","access_token":)"
                              R"("mc-access-stored","user_type":"msa","xuid":null})");
  struct stat st {};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SessionFiles, OldFilesGoUnlessAStartOfSomeLauncherHoldsThem) {
  Account a = account_named("Alpha", 'a');
  auto left_behind = write_session_file(folder(), a, fresh_secrets());
  auto held = register_session_file(folder(), a, fresh_secrets());
  auto young = write_session_file(folder(), a, fresh_secrets());
  ASSERT_TRUE(left_behind && held && young);
  age(*left_behind, std::chrono::seconds(121));
  age(*held, std::chrono::seconds(121));
  auto next = write_session_file(folder(), a, fresh_secrets());
  ASSERT_TRUE(next);
  EXPECT_FALSE(fs::exists(*left_behind));
  EXPECT_TRUE(fs::exists(*held));
  EXPECT_TRUE(fs::exists(*young));
  EXPECT_EQ(listed_session_files(), std::vector<fs::path>{*held});

  delete_session_files();
  EXPECT_FALSE(fs::exists(*held));
  EXPECT_TRUE(listed_session_files().empty());
}

TEST_F(SessionFiles, SplitScreenListsTheOtherAccounts) {
  Account a = account_named("Alpha", 'a'), b = account_named("Beta", 'b'), c = account_named("Gamma", 'c');
  Accounts accounts{{a, b, c}, a.uuid, {}};
  auto& process_store = keychain();
  ASSERT_TRUE(process_store.set(b.uuid, secrets_json(fresh_secrets())));
  fs::create_directories(home.game_home());
  struct Case {
    std::string extras;
    bool on;
  };
  const std::vector<Case> cases = {{"splitscreen:true\n", true},    {"other\n  splitscreen:true \t\n", true},
                                   {"splitscreen: true\n", false},  {"SPLITSCREEN:TRUE\n", false},
                                   {"", false}};
  for (const auto& c : cases) {
    std::ofstream(home.game_home() / "corvane-extras.txt") << c.extras;
    auto env = splitscreen_sessions(home.game_home(), accounts, a.uuid);
    EXPECT_EQ(env.count("CORVANE_ACCOUNT_SESSIONS"), c.on ? 1u : 0u) << c.extras;
  }
  std::ofstream(home.game_home() / "corvane-extras.txt") << "splitscreen:true\n";
  auto env = splitscreen_sessions(home.game_home(), accounts, a.uuid);
  auto list = nlohmann::ordered_json::parse(env.at("CORVANE_ACCOUNT_SESSIONS"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "Beta");
  EXPECT_TRUE(fs::exists(list[0]["file"].get<std::string>()));
  EXPECT_EQ(list[1].dump(), R"({"name":"Gamma","uuid":"cccccccccccccccccccccccccccccccc","skipped":"Sign in again in the launcher."})");
  EXPECT_EQ(accounts.selected, a.uuid);

  Accounts alone{{a}, a.uuid, {}};
  EXPECT_TRUE(splitscreen_sessions(home.game_home(), alone, a.uuid).empty());
  ASSERT_TRUE(process_store.remove(b.uuid));
}

TEST_F(SessionTest, RefreshOfAnUnknownAccountTouchesNothing) {
  EXPECT_EQ(session::refresh_account("nobody", {}).error(), "That account isn't signed in.");
  EXPECT_EQ(fake.server().total_requests(), 0u);
}

TEST_F(SessionTest, ForcedRenewalUpdatesOnlyAChangedEntry) {
  Account a{FakeMicrosoft::player_uuid, "Fake_Player", Skin{"http://textures.test/skin", "slim"}, std::nullopt};
  Account b = account_named("Beta", 'b');
  auto path = home.launcher_home() / "accounts.json";
  ASSERT_TRUE(write_accounts_file(Accounts{{a, b}, b.uuid, {}}, path));
  save(a, fresh_secrets());
  auto before = fs::last_write_time(path);
  std::vector<int> steps;
  auto status = session::renew_saved_sign_in(a, microsoft::oauth_base(), "id", store, path,
                                             [&](std::uint8_t s) { steps.push_back(s); });
  EXPECT_EQ(status.kind, SignInKind::Ready);
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4, 6, 7}));
  EXPECT_EQ(fs::last_write_time(path), before);  // nothing new in the profile
  EXPECT_EQ(stored(a)->refresh_token, fake.last_refresh_token());

  fake.profile()["name"] = "New_Name";
  session::renew_saved_sign_in(a, microsoft::oauth_base(), "id", store, path, {});
  auto file = read_accounts_file(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->accounts[0].name, "New_Name");
  EXPECT_EQ(file->accounts[1], b);

  // Secrets that ask for a new sign-in fail at once, and nothing is written.
  Secrets required = fresh_secrets();
  required.sign_in_required = true;
  save(a, required);
  fake.server().reset_counters();
  steps.clear();
  status = session::renew_saved_sign_in(a, microsoft::oauth_base(), "id", store, path,
                                        [&](std::uint8_t s) { steps.push_back(s); });
  EXPECT_EQ(status.kind, SignInKind::SignInAgain);
  EXPECT_EQ(status.message, sign_in_expired_text);
  EXPECT_EQ(steps, (std::vector<int>{0, 1}));
  EXPECT_EQ(fake.server().total_requests(), 0u);
}

TEST_F(SessionTest, WorkerSignsInAndCanBeCancelled) {
  auto worker = spawn_default_account_worker();
  ASSERT_TRUE(worker);
  SignInProgress progress;
  for (int i = 0; i < 600; ++i) {
    progress = sign_in_progress(*worker);
    if (std::holds_alternative<SignInProgress::Done>(progress.value) ||
        std::holds_alternative<SignInProgress::Failed>(progress.value))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(std::holds_alternative<SignInProgress::Done>(progress.value));
  EXPECT_EQ(std::get<SignInProgress::Done>(progress.value).account.name, FakeMicrosoft::player_name);
  EXPECT_EQ(shown_code(*worker)->user_code, FakeMicrosoft::user_code);
  auto saved = load_accounts();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->selected, FakeMicrosoft::player_uuid);

  for (int i = 0; i < 100; ++i) fake.queue(S::device_token, FakeMicrosoft::oauth_error("authorization_pending"));
  auto cancelled = spawn_worker_for(saved->accounts[0]);
  ASSERT_TRUE(cancelled);
  cancelled->cancel();
  for (int i = 0; i < 600 && !std::holds_alternative<SignInProgress::Failed>(sign_in_progress(*cancelled).value); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(std::get<SignInProgress::Failed>(sign_in_progress(*cancelled).value).message, "Sign-in cancelled.");
  ASSERT_TRUE(keychain().remove(FakeMicrosoft::player_uuid));
}

TEST_F(SessionTest, JoiningAServerProvesTheSessionToMojang) {
  Account a{FakeMicrosoft::player_uuid, "Fake_Player", std::nullopt, std::nullopt};
  ASSERT_TRUE(save_accounts(Accounts{{a}, a.uuid, {}}));
  ASSERT_TRUE(keychain().set(a.uuid, secrets_json(fresh_secrets())));
  ASSERT_TRUE(session::join_server("fake_player", "server-hash"));
  auto body = fake.server().recorded(fake.path(S::join)).at(0).body;
  EXPECT_EQ(body, R"({"accessToken":")" + fake.last_minecraft_token() + R"(","selectedProfile":")" +
                      FakeMicrosoft::player_uuid + R"(","serverId":"server-hash"})");

  fake.queue(S::join, {403, nullptr});
  EXPECT_EQ(session::join_server("Fake_Player", "s").error(),
            "Mojang could not confirm your account. Sign in again and retry.");
  fake.queue(S::join, {500, nullptr});
  EXPECT_EQ(session::join_server("Fake_Player", "s").error(), "Mojang's session server is not answering. Try again later.");
  EXPECT_EQ(session::join_server("nobody", "s").error(), "Sign in with a Minecraft account first.");

  // A refused refresh token ends it before anything reaches the session server.
  fake.queue(S::refresh, FakeMicrosoft::oauth_error("invalid_grant"));
  const auto joins = fake.requests(S::join);
  EXPECT_EQ(session::join_server("Fake_Player", "s").error(), sign_in_expired_text);
  EXPECT_EQ(fake.requests(S::join), joins);
  ASSERT_TRUE(keychain().remove(a.uuid));
}

TEST(OfflineDeveloperCommand, RefusesSessionsAndMultiplayerWords) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<launch::Command::EnvChange> environment;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {{"--developer-single-player"}, {}, true},
      {{"--developer-single-player"}, {{"CORVANE_SESSION_FILE", std::nullopt}, {"CORVANE_ACCOUNT_SESSIONS", ""}}, true},
      {{"--developer-single-player"}, {{"CORVANE_SESSION_FILE", "/tmp/s"}}, false},
      // The last change of a variable counts.
      {{"--developer-single-player"}, {{"CORVANE_SESSION_FILE", "/tmp/s"}, {"CORVANE_SESSION_FILE", std::nullopt}}, true},
      {{"--developer-single-player"}, {{"CORVANE_ACCOUNT_SESSIONS", std::nullopt}, {"CORVANE_ACCOUNT_SESSIONS", "[]"}}, false},
      {{"--developer-single-player", "--server=host"}, {}, false},
      {{"--developer-single-player", "--session-file"}, {}, false},
      {{"--developer-single-player", "--servers"}, {}, true},
      {{"--server=host"}, {{"CORVANE_SESSION_FILE", "/tmp/s"}}, true},
  };
  for (const auto& c : cases) {
    launch::Command command{.program = "/bin/client", .args = c.arguments, .env = c.environment};
    auto checked = check_offline_developer_command(command);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.arguments.back();
    if (!checked) {
      EXPECT_EQ(checked.error(), offline_developer_text);
    }
  }
}

}  // namespace
}  // namespace corvane::account
