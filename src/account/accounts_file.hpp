#pragma once

// The saved account list, "accounts.json" in the launcher home: only what is not secret
// (each account's identity and the selection); the tokens are in the keychain.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::account {

struct Skin {
  std::string url;
  std::string variant;  // the model variant, lower case
  bool operator==(const Skin&) const = default;
};

struct Account {
  std::string uuid;  // 32 lower-case hexadecimal digits; the key of its Secrets
  std::string name;
  std::optional<Skin> skin;
  std::optional<std::string> cape;
  bool operator==(const Account&) const = default;
};

struct Accounts {
  std::vector<Account> accounts;  // in the order they were first added
  std::optional<std::string> selected;
  std::vector<std::string> offline;  // player names of older files: read, never written

  // The entry named by `selected`, if there is one.
  std::optional<Account> selected_account() const;
  // The first entry whose name equals the text (ASCII letters without case) or whose uuid
  // equals it with hyphens removed and lower-cased.
  std::optional<Account> find(std::string_view text) const;
  // "That account isn't signed in." when no entry has that uuid.
  std::expected<void, std::string> select(std::string_view uuid);
  bool operator==(const Accounts&) const = default;
};

// Why a file that exists was not read.
struct AccountsReadError {
  enum class Kind { unreadable, damaged };
  Kind kind = Kind::damaged;
  std::string detail;  // the system's or the JSON reader's text
};

// A missing file is the empty record; a file that exists but cannot be read or parsed is
// an error, never an empty list.
std::expected<Accounts, AccountsReadError> read_accounts_file(const std::filesystem::path& path);
// The record in a text of the file (the reader's error when it does not parse).
std::expected<Accounts, std::string> parse_accounts(std::string_view text);
// The written form: two-space indent and a line feed, "accounts" then "selected".
std::string accounts_text(const Accounts& accounts);
// Writes the file (0600, temporary file, fsync, rename, fsync of the folder); a damaged
// file in its place is kept beside it first (".bad"), an unreadable one is not replaced.
// Then deletes the cached skins of the old `offline` names.
std::expected<void, std::string> write_accounts_file(const Accounts& accounts, const std::filesystem::path& path);

// "accounts.json" in the launcher home.
std::filesystem::path accounts_path();
// The saved list. A damaged file is moved to "accounts.json.bad" (under the account lock)
// and reported, so the next write starts a new list without losing the old one.
std::expected<Accounts, std::string> load_accounts();
// Writes the list under the account lock.
std::expected<void, std::string> save_accounts(const Accounts& accounts);
// Writes this process's changes of existing entries and its selection into the file as
// it is now, under the account lock; entries are never added or brought back.
std::expected<void, std::string> save_accounts_merged(const Accounts& mine);

// Replaces the first entry with the account's uuid; drops the account when there is none.
void replace_account_entry(std::vector<Account>& accounts, const Account& account);

}  // namespace corvane::account
