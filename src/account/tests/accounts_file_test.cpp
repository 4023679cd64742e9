#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "account/account.hpp"
#include "child.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::account {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

Account sample(std::string uuid, std::string name) { return Account{std::move(uuid), std::move(name), {}, {}}; }

// ---- Reading

struct ReadCase {
  const char* label;
  const char* text;
  std::optional<Accounts> expected;  // none: the file is damaged
  const char* error_part = "";
};

TEST(AccountsFile, ReadsTheObjectAndArrayFormsAndRefusesBrokenOnes) {
  const Account full{"0123456789abcdef0123456789abcdef", "Steve", Skin{"http://s/skin.png", "slim"}, "http://s/cape.png"};
  const ReadCase cases[] = {
      {"without selection or offline", R"({"accounts":[{"uuid":"u1","name":"A"}]})",
       Accounts{{sample("u1", "A")}, std::nullopt, {}}},
      {"null selection, unknown members", R"({"accounts":[{"uuid":"u1","name":"A","x":{"y":[1]}}],"selected":null,"z":1})",
       Accounts{{sample("u1", "A")}, std::nullopt, {}}},
      {"full entry", R"({"accounts":[{"uuid":"0123456789abcdef0123456789abcdef","name":"Steve",
          "skin":["http://s/skin.png","slim"],"cape":"http://s/cape.png"}],"selected":"0123456789abcdef0123456789abcdef",
          "offline":["Alex"]})",
       Accounts{{full}, "0123456789abcdef0123456789abcdef", {"Alex"}}},
      {"array forms", R"([[["u1","A",null,null]],"u1",["B"]])", Accounts{{sample("u1", "A")}, "u1", {"B"}}},
      {"not JSON", "accounts", std::nullopt, "expected"},
      {"accounts missing", R"({"selected":"u1"})", std::nullopt, "missing field `accounts`"},
      {"member twice", R"({"accounts":[],"accounts":[]})", std::nullopt, "duplicate field `accounts`"},
      {"account without name", R"({"accounts":[{"uuid":"u1"}]})", std::nullopt, "missing field `name`"},
      {"skin of one text", R"({"accounts":[{"uuid":"u1","name":"A","skin":["x"]}]})", std::nullopt, "length"},
      {"skin of three texts", R"({"accounts":[{"uuid":"u1","name":"A","skin":["x","y","z"]}]})", std::nullopt, "length"},
      {"wrong record type", R"({"accounts":[5]})", std::nullopt, "struct Account"},
      {"text after the object", R"({"accounts":[]} x)", std::nullopt, ""},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::write_file(dir.path() / "accounts.json", c.text);
    auto read = read_accounts_file(dir.path() / "accounts.json");
    if (c.expected) {
      ASSERT_TRUE(read) << read.error().detail;
      EXPECT_EQ(*read, *c.expected);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind, AccountsReadError::Kind::damaged);
      EXPECT_THAT(read.error().detail, HasSubstr(c.error_part));
    }
  }
}

TEST(AccountsFile, MissingIsEmptyButAFolderInItsPlaceIsUnreadable) {
  test::TempDir dir;
  auto missing = read_accounts_file(dir.path() / "accounts.json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, Accounts{});

  fs::create_directories(dir.path() / "accounts.json");
  auto folder = read_accounts_file(dir.path() / "accounts.json");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, AccountsReadError::Kind::unreadable);
  // Never replaced by a list either.
  EXPECT_FALSE(write_accounts_file(Accounts{}, dir.path() / "accounts.json"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "accounts.json"));
}

// ---- Writing

TEST(AccountsFile, WritesTheExactFormOwnerOnlyAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const auto path = dir.path() / "new" / "accounts.json";
  Accounts accounts{{sample("u1", "A"), Account{"u2", "B", Skin{"http://s", "classic"}, "http://c"}}, std::nullopt,
                    {"Old"}};
  ASSERT_TRUE(write_accounts_file(accounts, path));
  EXPECT_EQ(test::read_file(path),
            "{\n"
            "  \"accounts\": [\n"
            "    {\n"
            "      \"uuid\": \"u1\",\n"
            "      \"name\": \"A\",\n"
            "      \"skin\": null,\n"
            "      \"cape\": null\n"
            "    },\n"
            "    {\n"
            "      \"uuid\": \"u2\",\n"
            "      \"name\": \"B\",\n"
            "      \"skin\": [\n"
            "        \"http://s\",\n"
            "        \"classic\"\n"
            "      ],\n"
            "      \"cape\": \"http://c\"\n"
            "    }\n"
            "  ],\n"
            "  \"selected\": null\n"
            "}\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

  ASSERT_TRUE(write_accounts_file(Accounts{}, path));
  EXPECT_EQ(test::read_file(path), "{\n  \"accounts\": [],\n  \"selected\": null\n}\n");
}

TEST(AccountsFile, ADamagedFileIsKeptBesideTheNewOne) {
  test::TempDir dir;
  const auto path = dir.path() / "accounts.json";
  test::write_file(path, "{ damaged");
  test::write_file(dir.path() / "accounts.json.bad", "older damage");
  ASSERT_TRUE(write_accounts_file(Accounts{{sample("u1", "A")}, "u1", {}}, path));
  EXPECT_EQ(test::read_file(dir.path() / "accounts.json.bad"), "older damage");
  EXPECT_EQ(test::read_file(dir.path() / "accounts.json.bad.2"), "{ damaged");
  EXPECT_EQ(read_accounts_file(path)->selected, "u1");
}

TEST(AccountsFile, FirstWriteDeletesTheSkinsOfOldOfflineNamesOnly) {
  test::TempDir dir;
  const auto path = dir.path() / "accounts.json";
  const auto skins = dir.path() / "skins";
  for (const char* name : {"steve.png", "steve.cape.png", "alex.png"}) test::write_file(skins / name, "png");
  test::write_file(dir.path() / "outside.png", "keep");
  test::write_file(path, R"({"accounts":[],"offline":["Steve","../outside","..","a/b"]})");

  auto read = read_accounts_file(path);
  ASSERT_TRUE(read);
  ASSERT_TRUE(write_accounts_file(*read, path));
  EXPECT_FALSE(fs::exists(skins / "steve.png"));
  EXPECT_FALSE(fs::exists(skins / "steve.cape.png"));
  EXPECT_TRUE(fs::exists(skins / "alex.png"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside.png"));
  EXPECT_THAT(test::read_file(path), ::testing::Not(HasSubstr("offline")));

  // The folder goes once nothing else is in it.
  test::write_file(path, R"({"accounts":[],"offline":["ALEX"]})");
  ASSERT_TRUE(write_accounts_file(*read_accounts_file(path), path));
  EXPECT_FALSE(fs::exists(skins));
}

TEST(AccountsFile, SkinsBehindALinkedFolderAreNotTouched) {
  test::TempDir dir;
  test::write_file(dir.path() / "elsewhere" / "steve.png", "keep");
  fs::create_directories(dir.path() / "home");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "home" / "skins");
  const auto path = dir.path() / "home" / "accounts.json";
  ASSERT_TRUE(write_accounts_file(Accounts{{}, std::nullopt, {"steve"}}, path));
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere" / "steve.png"));
}

// ---- Lookups

TEST(Accounts, FindMatchesNameWithoutAsciiCaseOrUuidInAnyForm) {
  Accounts accounts{{sample("0123456789abcdef0123456789abcdef", "Steve"), sample("fedcba9876543210fedcba9876543210", "Élan"),
                     sample("aaaa", "bbbb"), sample("bbbb", "Other")},
                    {},
                    {}};
  struct Case {
    const char* text;
    const char* uuid;  // nullptr: none
  } cases[] = {
      {"STEVE", "0123456789abcdef0123456789abcdef"},
      {"steve", "0123456789abcdef0123456789abcdef"},
      {"Stev", nullptr},
      {"01234567-89AB-CDEF-0123-456789ABCDEF", "0123456789abcdef0123456789abcdef"},
      {"FEDCBA9876543210FEDCBA9876543210", "fedcba9876543210fedcba9876543210"},
      {"Élan", "fedcba9876543210fedcba9876543210"},
      {"éLAN", nullptr},  // only ASCII letters fold
      {"bbbb", "aaaa"},   // a name of an earlier entry before a uuid of a later one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto found = accounts.find(c.text);
    if (!c.uuid) {
      EXPECT_FALSE(found);
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->uuid, c.uuid);
    }
  }
}

TEST(Accounts, SelectionNamesAnExistingEntryOnly) {
  Accounts accounts{{sample("u1", "A"), sample("u2", "B")}, "gone", {}};
  EXPECT_FALSE(accounts.selected_account());
  EXPECT_EQ(accounts.select("u3").error(), "That account isn't signed in.");
  EXPECT_EQ(accounts.selected, "gone");
  ASSERT_TRUE(select_account(accounts, "u2"));
  EXPECT_EQ(accounts.selected_account()->name, "B");
}

// ---- The launcher home's list

class SavedAccounts : public test::HomeTest {
 protected:
  fs::path path() const { return home.launcher_home() / "accounts.json"; }
};

TEST_F(SavedAccounts, LoadOfADamagedListKeepsItAndReportsIt) {
  test::write_file(path(), R"({"accounts":[{"uuid":"u1","name":"A"}],"accounts":[]})");
  auto loaded = load_accounts();
  ASSERT_FALSE(loaded);
  EXPECT_THAT(loaded.error(), HasSubstr("duplicate field `accounts`"));
  EXPECT_THAT(loaded.error(), HasSubstr("accounts.json.bad"));
  EXPECT_EQ(test::read_file(home.launcher_home() / "accounts.json.bad"),
            R"({"accounts":[{"uuid":"u1","name":"A"}],"accounts":[]})");
  // The list then starts anew.
  auto again = load_accounts();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->accounts.empty());
}

TEST_F(SavedAccounts, MergedSaveNeverTurnsADamagedFileIntoAnEmptyList) {
  Accounts mine{{sample("u1", "Renamed")}, "u1", {}};
  test::write_file(path(), "not json");
  EXPECT_FALSE(save_accounts_merged(mine));
  EXPECT_FALSE(fs::exists(path()));
  EXPECT_EQ(test::read_file(home.launcher_home() / "accounts.json.bad"), "not json");
}

TEST_F(SavedAccounts, MergedSaveChangesExistingEntriesAndSettlesTheSelection) {
  // Another process removed u2 and added u3 since this one read the list.
  ASSERT_TRUE(save_accounts(Accounts{{sample("u1", "A"), sample("u3", "C")}, "gone", {}}));
  Accounts mine{{sample("u1", "A2"), sample("u2", "B")}, "u1", {}};
  ASSERT_TRUE(save_accounts_merged(mine));
  auto saved = load_accounts();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->accounts, (std::vector{sample("u1", "A2"), sample("u3", "C")}));
  EXPECT_EQ(saved->selected, "u1");

  // Theirs wins when it names an entry; mine naming a removed entry gives none.
  ASSERT_TRUE(save_accounts(Accounts{{sample("u1", "A"), sample("u3", "C")}, "u3", {}}));
  ASSERT_TRUE(save_accounts_merged(mine));
  EXPECT_EQ(load_accounts()->selected, "u3");
  ASSERT_TRUE(save_accounts(Accounts{{sample("u3", "C")}, std::nullopt, {}}));
  ASSERT_TRUE(save_accounts_merged(Accounts{{}, "u2", {}}));
  EXPECT_EQ(load_accounts()->selected, std::nullopt);
}

// A play saves the list every time; the file is replaced only when that changes something.
TEST_F(SavedAccounts, MergedSaveReplacesTheFileOnlyWhenItChanges) {
  struct Case {
    const char* label;
    std::string file;  // as found
    mode_t mode;
    Accounts mine;
    bool replaced;
    std::string after;
  };
  const Accounts one{{sample("u1", "A")}, "u1", {}};
  const std::string written = accounts_text(one);
  const Case cases[] = {
      {"same entries", written, 0600, one, false, written},
      {"a renamed entry", written, 0600, Accounts{{sample("u1", "A2")}, "u1", {}}, true,
       accounts_text(Accounts{{sample("u1", "A2")}, "u1", {}})},
      {"same record in another layout", R"({"accounts":[{"uuid":"u1","name":"A"}],"selected":"u1"})", 0600, one,
       true, written},
      {"an old offline list", R"({"accounts":[{"uuid":"u1","name":"A"}],"selected":"u1","offline":["steve"]})",
       0600, one, true, written},
      {"readable by others", written, 0644, one, true, written},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::write_file(path(), c.file);
    ASSERT_EQ(::chmod(path().c_str(), c.mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path().c_str(), &before), 0);
    ASSERT_TRUE(save_accounts_merged(c.mine));
    struct stat after {};
    ASSERT_EQ(::stat(path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
    EXPECT_EQ(after.st_mode & 0777, c.replaced ? 0600u : c.mode);
    EXPECT_EQ(test::read_file(path()), c.after);
  }
}

TEST_F(SavedAccounts, ASaveInsideAHeldLockDoesNotWaitForItself) {
  auto lock = session::run_account_operation(keychain());
  ASSERT_TRUE(lock) << lock.error();
  ASSERT_TRUE(save_accounts(Accounts{{sample("u1", "A")}, "u1", {}}));
  EXPECT_TRUE(save_accounts_merged(Accounts{{sample("u1", "B")}, "u1", {}}));
  EXPECT_EQ(load_accounts()->accounts.front().name, "B");
}

// ---- Killed writers

// The child of the case below: writes two lists in turn until it is killed.
const bool writer_child = [] {
  const char* role = std::getenv("CORVANE_TEST_ACCOUNT_CHILD");
  if (!role || std::string_view(role) != "writer") return false;
  const fs::path path = std::getenv("CORVANE_TEST_ACCOUNTS_PATH");
  Accounts a{{sample("u1", "A")}, "u1", {}};
  Accounts b{{sample("u1", "A"), Account{"u2", std::string(20000, 'b'), Skin{"x", "y"}, "z"}}, "u2", {}};
  if (!write_accounts_file(a, path)) std::_Exit(3);
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (unsigned n = 0;; ++n)
    if (!write_accounts_file(n % 2 ? a : b, path)) std::_Exit(4);
}();

TEST(AccountsFile, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  (void)writer_child;
  test::TempDir dir;
  const auto path = dir.path() / "accounts.json";
  const std::string a = accounts_text(Accounts{{sample("u1", "A")}, "u1", {}});
  const std::string b =
      accounts_text(Accounts{{sample("u1", "A"), Account{"u2", std::string(20000, 'b'), Skin{"x", "y"}, "z"}}, "u2", {}});
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    test::BackgroundProcess writer(test_child::self(), {"--gtest_filter=-*"},
                                   {{"CORVANE_TEST_ACCOUNT_CHILD", "writer"}, {"CORVANE_TEST_ACCOUNTS_PATH", path.string()}});
    ASSERT_TRUE(writer.wait_for_line("ready"));
    // Let it get into the write loop; its progress, not time, varies where the kill lands.
    for (int spin = 0; spin < round * 20; ++spin) (void)read_accounts_file(path);
    writer.kill_and_wait(SIGKILL);
    const auto text = test::read_file(path);
    EXPECT_TRUE(text == a || text == b) << text.substr(0, 200);
  }
  // The next write sweeps the temporary files of the killed writers.
  ASSERT_TRUE(write_accounts_file(Accounts{}, path));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, ::testing::ElementsAre("accounts.json"));
}

}  // namespace
}  // namespace corvane::account
